/*
 * Lets the user choose edge and fill tiles, two height limits and a threshold, and tells the frame
 * when to apply them. A TransitionState holds the values: ReadControls pulls the check boxes and
 * typed heights into it, and RefreshControls pushes heights and threshold back out. Tile clicks,
 * the slider and the spins in feet mode change the state at once, while check boxes and typed text
 * wait for the next ReadControls. Heights are either one-byte steps from 0 to 255 or text in feet,
 * and the mode decides how the edits are checked, read and shown.
 */
#include "art/ui/TransitionsDlg.h"

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/Dib.h"
#include "platform/ui/UiPrompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ids for SetControlId. kTransApply serves a second time as the code OnApply sends to the frame.
enum : int
{
    kTransEdgePicture = 1276,
    kTransFillPicture = 1277,
    kTransInvert = 1275,
    kTransFillUp = 1267,
    kTransFillUpEdit = 1268,
    kTransFillUpSpin = 1269,
    kTransFillDown = 1270,
    kTransFillDownEdit = 1271,
    kTransFillDownSpin = 1272,
    kTransSlider = 1274,
    kTransThresholdText = 1279,
    kTransApply = 1278,
};

} // namespace

TransitionPicture::TransitionPicture(int id, int side, bool grid, QWidget* parent)
    : QWidget(parent), side(side), grid(grid)
{
    platform::SetControlId(this, id);
    // One palette index a pixel, filled with 2 until RebuildPictures supplies the real picture.
    // Any replacement must also hold side times side bytes, because paintEvent reads that many.
    indices.assign(std::size_t(side) * std::size_t(side), 2);
}

void TransitionPicture::paintEvent(QPaintEvent*)
{
    QImage image(side, side, QImage::Format_Indexed8);
    image.setColorTable(platform::SharedPalette::Instance().ColorTable());
    // Copied row by row because QImage pads each line to a multiple of four bytes: a side of 30
    // would give lines of 32.
    for (int y = 0; y < side; ++y)
        std::copy_n(indices.data() + std::size_t(y) * std::size_t(side), side, image.scanLine(y));
    QPainter painter(this);
    platform::StretchDib(painter, rect(), image, image.rect(), platform::StretchMode::ColorOnColor);
    if (!grid)
        return;
    const platform::ColorRef colour = Settings().colors[5];
    painter.setPen(
        QPen(QColor(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)), 0));
    // Two lines each way cut the picture into 3 x 3 cells. Multiplying before dividing keeps them
    // near the true thirds: a width of 100 gives 33 and 66.
    for (int k = 1; k < 3; ++k) {
        painter.drawLine(width() * k / 3, 0, width() * k / 3, height());
        painter.drawLine(0, height() * k / 3, width(), height() * k / 3);
    }
}

void TransitionPicture::mousePressEvent(QMouseEvent* event)
{
    // Passes on the point in widget coordinates; turning it into a tile is left to the receiver.
    if (event->button() == Qt::LeftButton && clicked)
        clicked(event->position().toPoint());
}

COrmelTransitionsDlg::COrmelTransitionsDlg(FrameSink* frame, QWidget* parent) : QDialog(parent), frame(frame)
{
    setObjectName("228");
    setWindowTitle("Auto Texture Transitions");

    edge = new TransitionPicture(kTransEdgePicture, TransitionState::kEdgePictureSide, true, this);
    edge->setMinimumSize(192, 192);
    edge->clicked = [this](QPoint point) { OnEdgeClick(point); };
    fill = new TransitionPicture(kTransFillPicture, TransitionState::kFillPictureSide, false, this);
    fill->setFixedSize(64, 64);
    fill->clicked = [this](QPoint) { OnFillClick(); };

    invert = new QCheckBox("Invert (inner goes below Threshold)", this);
    platform::SetControlId(invert, kTransInvert);
    fillUp = new QCheckBox("Fill up to:", this);
    platform::SetControlId(fillUp, kTransFillUp);
    fillDown = new QCheckBox("Fill down to:", this);
    platform::SetControlId(fillDown, kTransFillDown);
    fillUpEdit = new QLineEdit(this);
    platform::SetControlId(fillUpEdit, kTransFillUpEdit);
    fillDownEdit = new QLineEdit(this);
    platform::SetControlId(fillDownEdit, kTransFillDownEdit);
    fillUpSpin = new platform::UpDown(this, fillUpEdit);
    platform::SetControlId(fillUpSpin, kTransFillUpSpin);
    fillDownSpin = new platform::UpDown(this, fillDownEdit);
    platform::SetControlId(fillDownSpin, kTransFillDownSpin);
    for (auto [spin, up] : {std::pair{fillUpSpin, true}, std::pair{fillDownSpin, false}}) {
        // Returning true lets the spin move by itself, which suits the one-byte range. In feet
        // mode, OnSpin does the step and false holds the spin where it is. The capture is written
        // up = up because a structured binding can't be captured by plain name in C++17.
        spin->SetDeltaHandler([this, up = up](int, int delta) {
            if (!state.SixteenBit())
                return true;
            // In feet the value moves by one foot a step and the spin itself stays.
            OnSpin(up, delta > 0 ? 1 : -1);
            return false;
        });
    }
    slider = new platform::Trackbar(Qt::Horizontal, this);
    platform::SetControlId(slider, kTransSlider);
    slider->SetScrollHandler([this](int, int position) { OnSlider(position); });
    thresholdText = new QLabel("127", this);
    platform::SetControlId(thresholdText, kTransThresholdText);
    auto* apply = new QPushButton("Apply", this);
    platform::SetControlId(apply, kTransApply);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    auto* close = new QPushButton("Close", this);
    platform::SetControlId(close, platform::IDCANCEL);
    // Hides the window without destroying it, so the chosen tiles and heights are there when it is
    // shown again.
    connect(close, &QPushButton::clicked, this, [this] { hide(); });

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel("Fill tile:", this));
    side->addWidget(fill);
    side->addStretch(1);
    side->addWidget(apply);
    side->addWidget(close);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Edge tiles:", this), 0, Qt::AlignTop);
    top->addWidget(edge, 1);
    top->addLayout(side);
    auto* fields = new QGridLayout;
    fields->addWidget(invert, 0, 0, 1, 3);
    fields->addWidget(fillUp, 1, 0);
    fields->addWidget(fillUpEdit, 1, 1);
    fields->addWidget(fillUpSpin, 1, 2);
    fields->addWidget(fillDown, 2, 0);
    fields->addWidget(fillDownEdit, 2, 1);
    fields->addWidget(fillDownSpin, 2, 2);
    fields->setColumnStretch(3, 1);
    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(new QLabel("Threshold Altitude:", this));
    thresholdRow->addWidget(thresholdText);
    thresholdRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(fields);
    layout->addLayout(thresholdRow);
    layout->addWidget(slider);

    const TransitionSettings& s = state.Settings();
    // The check boxes are set here because RefreshControls leaves them alone.
    invert->setChecked(s.invert);
    fillUp->setChecked(s.fillUp);
    fillDown->setChecked(s.fillDown);
    RefreshControls();
    RebuildPictures();
    // Comes after the layout is complete, since the size hint depends on it, and before the kept
    // size is compared with the minimum.
    setMinimumSize(sizeHint());
    const SettingsSize& kept = Settings().transitionsSize;
    // A kept size below the minimum in either direction is ignored. A larger one is capped: 1600 x
    // 900 opens as 1366 x 768.
    if (kept.width >= minimumWidth() && kept.height >= minimumHeight())
        resize(std::min(kept.width, 1366), std::min(kept.height, 768));
    ready = true;
}

COrmelTransitionsDlg::~COrmelTransitionsDlg()
{
    // Clears the shared pointer only if it still refers to this window, so another one registered
    // since then is not lost.
    if (ToolWindows().transitions == this)
        ToolWindows().transitions = nullptr;
}

// Stores the size only once the constructor has finished, and never from a minimized or maximized
// window, so the last normal size is what comes back.
void COrmelTransitionsDlg::SavePlacement()
{
    if (!ready || isMinimized() || isMaximized())
        return;
    Settings().transitionsSize = {width(), height()};
}

void COrmelTransitionsDlg::hideEvent(QHideEvent* event)
{
    // Done on hiding, which is what the Close button does, so the size is kept without waiting for
    // the destructor.
    SavePlacement();
    QDialog::hideEvent(event);
}

// Reads the height text in the state's current mode, so it has to run before that mode changes.
// Each old value is passed along as the fallback for text that can't be read.
void COrmelTransitionsDlg::ReadControls()
{
    TransitionSettings& s = state.Edit();
    s.invert = invert->isChecked();
    s.fillUp = fillUp->isChecked();
    s.fillDown = fillDown->isChecked();
    s.fillUpTo = state.ReadHeight(platform::FromQString(fillUpEdit->text()), s.fillUpTo);
    s.fillDownTo = state.ReadHeight(platform::FromQString(fillDownEdit->text()), s.fillDownTo);
}

void COrmelTransitionsDlg::RefreshControls()
{
    const TransitionSettings& s = state.Settings();
    const bool feet = state.SixteenBit();
    for (auto [edit, spin, value] : {std::tuple{fillUpEdit, fillUpSpin, s.fillUpTo},
                                     std::tuple{fillDownEdit, fillDownSpin, s.fillDownTo}}) {
        // Feet text gets no validator, and the spin position is not set, since the spin doesn't
        // carry the value in that mode. In byte mode, both the edit and the spin are limited to 0
        // to 255.
        if (feet) {
            edit->setValidator(nullptr);
            spin->SetRange(-32000, 32000);
        } else {
            edit->setValidator(new QIntValidator(0, 255, edit));
            spin->SetRange(0, 255);
            spin->SetPos(value);
        }
        edit->setText(platform::ToQString(state.HeightText(value)));
    }
    // The range goes first, because a Qt slider clamps a new value to the range it has at that
    // moment.
    slider->setRange(0, state.SliderMaximum());
    slider->setValue(state.SliderPosition());
    thresholdText->setText(platform::ToQString(state.HeightText(s.threshold)));
}

void COrmelTransitionsDlg::SetHeightMode(bool heights16, int highestHeight)
{
    // Typed text still belongs to the old mode here. Read after the switch, the same digits would
    // be taken in the wrong unit.
    ReadControls();
    if (state.SetHeightMode(heights16, highestHeight))
        RefreshControls();
}

void COrmelTransitionsDlg::OnTextureRemoved(int index)
{
    // The state adjusts its tile choices first, so the pictures are rebuilt from what is left.
    state.OnTextureRemoved(index);
    RebuildPictures();
}

// Reads the controls first, so the returned copy includes text typed and boxes ticked since the
// last Apply.
TransitionSettings COrmelTransitionsDlg::GetSettings()
{
    ReadControls();
    return state.Settings();
}

void COrmelTransitionsDlg::OnApply()
{
    // Step heights are whole numbers of one byte; feet text keeps its old value when unreadable.
    if (!state.SixteenBit()) {
        int up = 0, down = 0;
        // This only checks the range; up and down are thrown away and ReadControls does the
        // storing. An entry of 300 ends the command here, before the state has changed.
        if (!platform::Ddx(*this, true)
                 .Int(kTransFillUpEdit, up, 0, 255)
                 .Int(kTransFillDownEdit, down, 0, 255)
                 .Ok())
            return;
    }
    ReadControls();
    if (state.SixteenBit()) {
        // Writes the stored heights back, so text that couldn't be read is replaced by the value
        // that was kept.
        fillUpEdit->setText(platform::ToQString(state.HeightText(state.Settings().fillUpTo)));
        fillDownEdit->setText(platform::ToQString(state.HeightText(state.Settings().fillDownTo)));
    }
    // By now the heights and check boxes are stored, so a missing tile stops only the
    // notification.
    if (!state.AllTilesChosen()) {
        platform::ShowMessage(this, "One or more textures not specified!", "", platform::MB_OK);
        return;
    }
    // The frame may be null. In view-only mode the entries are still checked and stored, but
    // nothing is sent.
    if (frame && !ViewOnlyMode())
        frame->Notify(kTransApply, 0);
}

void COrmelTransitionsDlg::OnEdgeClick(QPoint point)
{
    if (ViewOnlyMode() || !selectedTexture)
        return;
    // The widget's current size goes with the point, because the picture is stretched and the
    // point alone doesn't tell which cell was hit.
    state.ChooseEdgeTile(point.x(), point.y(), edge->width(), edge->height(), selectedTexture());
    RebuildPictures();
}

void COrmelTransitionsDlg::OnFillClick()
{
    if (ViewOnlyMode() || !selectedTexture)
        return;
    // No point is needed: a click anywhere on this picture sets the one fill tile.
    state.ChooseFillTile(selectedTexture());
    RebuildPictures();
}

void COrmelTransitionsDlg::OnSlider(int position)
{
    state.SetThresholdFromSlider(position);
    // The label is made from the stored threshold, not from the slider position, so it shows the
    // unit of the current mode.
    thresholdText->setText(platform::ToQString(state.HeightText(state.Settings().threshold)));
}

void COrmelTransitionsDlg::OnSpin(bool up, int direction)
{
    QLineEdit* edit = up ? fillUpEdit : fillDownEdit;
    TransitionSettings& s = state.Edit();
    int32_t& value = up ? s.fillUpTo : s.fillDownTo;
    // Steps from the text on screen and falls back on the stored height, so a number typed just
    // before the click counts. value refers into the state, so the assignment stores the result as
    // well.
    value = state.StepHeight(state.ReadHeight(platform::FromQString(edit->text()), value), direction);
    edit->setText(platform::ToQString(state.HeightText(value)));
}

// Must follow each change of tiles: the widgets paint their own copy of the indices and don't look
// at the state. update() only schedules the repaint.
void COrmelTransitionsDlg::RebuildPictures()
{
    edge->indices = state.EdgePicture(texturePixels);
    fill->indices = state.FillPicture(texturePixels);
    edge->update();
    fill->update();
}
