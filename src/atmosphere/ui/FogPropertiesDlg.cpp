/*
 * Edits one fog block in a dialog and shows part of the result in the view while it is open.
 * OnInitDialog clamps the caller's block into a working copy and fills the controls; a change to
 * offset, opacity, roundness, wisps, drift or colour then builds a temporary block from that copy
 * and hands it to the view. The caller's block is written only by accept, after the typed numbers
 * pass their range checks. A flag holds back the preview while the code itself fills the text
 * fields. Block, view and object must be set before OnInitDialog runs.
 */
#include "atmosphere/ui/FogPropertiesDlg.h"

#include "atmosphere/LightPool.h"
#include "atmosphere/WeatherMask.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackObject.h"
#include "track/Units.h"
#include "view/OrmelView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each control is found again by its id. The nine weather boxes use kFirstWeather + n, 1440 to
// 1448, so no other id may fall in that range; the list is not in numeric order.
enum : int
{
    kWidth = 1426,
    kLength = 1427,
    kHeight = 1428,
    kFloorOffset = 1429,
    kReadout = 1438,
    kSizeNote = 1439,
    kVisibility = 1430,
    kHalfHeight = 1431,
    kSoftSides = 1432,
    kSoftTop = 1433,
    kSoftBottom = 1455,
    kRoundness = 1450,
    kRoundnessLabel = 1451,
    kSwatch = 1434,
    kChoose = 1435,
    kOpacity = 1436,
    kWisps = 1452,
    kWispSize = 1453,
    kDrift = 1454,
    kFirstWeather = 1440,
    kDefaults = 1437,
};

QLineEdit* FogEdit(QWidget* parent, int id, bool readOnly = false)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    edit->setMaximumWidth(90);
    edit->setReadOnly(readOnly);
    return edit;
}

// A missing control reads as an empty string, the same as an empty field.
std::string FogEditText(const QWidget* dialog, int id)
{
    const auto* edit = platform::Control<QLineEdit>(dialog, id);
    return edit ? platform::FromQString(edit->text()) : std::string();
}

} // namespace

CFogPropertiesDlg::CFogPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("248");
    setWindowTitle("Fog Properties");

    auto* grid = new QGridLayout;
    int row = 0;
    // row is captured by reference, so the rows appear in the order of the calls below.
    auto addRow = [&](const char* label, QWidget* field, const char* note) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(field, row, 1);
        if (note)
            grid->addWidget(new QLabel(note, this), row, 2);
        ++row;
    };
    // A note spans all three columns and wraps, so a long text does not widen the label column.
    auto addNote = [&](QLabel* note) {
        note->setWordWrap(true);
        grid->addWidget(note, row++, 0, 1, 3);
    };
    addRow("Width, across (ft)", FogEdit(this, kWidth, true), nullptr);
    addRow("Length, along (ft)", FogEdit(this, kLength, true), nullptr);
    addRow("Height (ft)", FogEdit(this, kHeight, true), nullptr);
    addRow("Floor offset from object (ft)", FogEdit(this, kFloorOffset), "< 0 = lower");
    auto* readout = new QLabel(this);
    platform::SetControlId(readout, kReadout);
    addNote(readout);
    auto* sizeNote = new QLabel("Size is set by the object's Size fields.", this);
    platform::SetControlId(sizeNote, kSizeNote);
    addNote(sizeNote);
    addRow("Visibility into it (ft)", FogEdit(this, kVisibility), nullptr);
    addNote(new QLabel("Smaller = thicker.  30 wall, 1000 haze.", this));
    addRow("Thins by half every (ft)", FogEdit(this, kHalfHeight), "0 = uniform");
    addRow("Soft sides (ft)", FogEdit(this, kSoftSides), nullptr);
    addRow("Soft top (ft)", FogEdit(this, kSoftTop), nullptr);
    addRow("Soft bottom (ft)", FogEdit(this, kSoftBottom), nullptr);
    addNote(new QLabel("0 = sits on water/ground", this));

    roundness = new platform::Trackbar(Qt::Horizontal, this);
    platform::SetControlId(roundness, kRoundness);
    // Whole percent: the slider's 0..100 stands for a roundness of 0..1 in the block.
    roundness->setRange(0, 100);
    roundness->setTickInterval(10);
    roundness->setTickPosition(QSlider::TicksBelow);
    auto* roundnessLabel = new QLabel("100 %", this);
    platform::SetControlId(roundnessLabel, kRoundnessLabel);
    grid->addWidget(new QLabel("Roundness", this), row, 0);
    grid->addWidget(roundness, row, 1);
    grid->addWidget(roundnessLabel, row++, 2);

    auto* swatch = new QLabel(this);
    platform::SetControlId(swatch, kSwatch);
    swatch->setFixedSize(40, 20);
    // PaintSwatch sets the colour through the palette, and the label fills its background from
    // there only with this on.
    swatch->setAutoFillBackground(true);
    swatch->setFrameShape(QFrame::Box);
    auto* choose = new QPushButton("Choose...", this);
    platform::SetControlId(choose, kChoose);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(swatch);
    colourRow->addWidget(choose);
    colourRow->addStretch(1);
    grid->addWidget(new QLabel("Colour", this), row, 0);
    grid->addLayout(colourRow, row++, 1, 1, 2);
    addRow("Opacity cap (%)", FogEdit(this, kOpacity), nullptr);
    addRow("Wisps (%)", FogEdit(this, kWisps), nullptr);
    addRow("Wisp size (ft)", FogEdit(this, kWispSize), nullptr);
    addRow("Drift (ft/s)", FogEdit(this, kDrift), nullptr);
    addNote(new QLabel("Drifts along the object's heading.", this));

    auto* weathers = new QGroupBox("Appears in", this);
    auto* weatherGrid = new QGridLayout(weathers);
    // Three boxes to a row: n = 5 goes to row 1, column 2.
    for (int n = 0; n < kWeatherCount; ++n) {
        auto* box = new QCheckBox(WeatherName(n), weathers);
        platform::SetControlId(box, kFirstWeather + n);
        weatherGrid->addWidget(box, n / 3, n % 3);
    }

    auto* defaults = new QPushButton("Defaults", this);
    platform::SetControlId(defaults, kDefaults);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(weathers);
    layout->addLayout(buttons);

    // Only the text fields that Preview reads are connected; visibility, half height, the soft
    // edges and wisp size wait for OK. textChanged also fires when the code sets a text, which is
    // why the handler checks initialising.
    for (int id : {kFloorOffset, kOpacity, kWisps, kDrift})
        connect(platform::Control<QLineEdit>(this, id), &QLineEdit::textChanged, this,
                [this] { OnPreviewEdit(); });
    roundness->SetScrollHandler([this](int, int position) { OnRoundness(position); });
    connect(choose, &QPushButton::clicked, this, [this] { OnChooseColour(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
}

void CFogPropertiesDlg::OnInitDialog()
{
    // Filling the fields one by one fires their handlers, which must not read a half-filled form.
    initialising = true;
    if (object) {
        sizes[0] = object->width;
        sizes[1] = object->length;
        sizes[2] = object->height;
    }
    // The clamped copy is the base for both the preview and the block built at OK; fog stays as
    // the caller gave it until then.
    opened = fog;
    ClampFogBlock(opened);
    values = OpenFogValues(opened);
    // From here on the colour is held in 24 bits, so a channel of 0.5 becomes 128 and comes back
    // at OK as 128/255, about 0.502, even when the colour was not touched.
    colour = PackColour(opened.red, opened.green, opened.blue);
    const int position = FogRoundnessSliderPosition(opened.roundness);
    roundness->setValue(position);
    platform::Control<QLabel>(this, kRoundnessLabel)->setText(QString("%1 %").arg(position));
    WriteControls();
    const auto checks = WeatherChecksFromMask(opened.weatherMask);
    for (int n = 0; n < kWeatherCount; ++n)
        platform::Control<QCheckBox>(this, kFirstWeather + n)->setChecked(checks[std::size_t(n)]);
    PaintSwatch();
    RefreshReadout();
    initialising = false;
}

// Ddx built with false copies from the variables to the controls. The slider, its label, the
// weather boxes and the swatch are not covered, so the callers set those themselves.
void CFogPropertiesDlg::WriteControls()
{
    platform::Ddx ddx(*this, false);
    ddx.Int(kWidth, sizes[0]).Int(kLength, sizes[1]).Int(kHeight, sizes[2]);
    ddx.Float(kFloorOffset, values.floorOffset)
        .Float(kVisibility, values.visibility)
        .Float(kHalfHeight, values.halfHeight)
        .Float(kSoftSides, values.softSides)
        .Float(kSoftTop, values.softTop)
        .Float(kSoftBottom, values.softBottom)
        .Float(kOpacity, values.opacityPercent)
        .Float(kWisps, values.wispsPercent)
        .Float(kWispSize, values.wispSize)
        .Float(kDrift, values.drift);
}

void CFogPropertiesDlg::PaintSwatch()
{
    auto* swatch = platform::Control<QLabel>(this, kSwatch);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window,
                     QColor(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)));
    swatch->setPalette(palette);
}

std::string CFogPropertiesDlg::ReadoutText() const
{
    return platform::FromQString(platform::Control<QLabel>(this, kReadout)->text());
}

// Works from the offset as typed, not from values, so it follows each keystroke. Without an object
// there is no floor to measure from, and the label keeps its text.
void CFogPropertiesDlg::RefreshReadout()
{
    if (!object)
        return;
    // y counts steps of 2 and yFraction steps of 1/128: y = 10 with yFraction = 64 gives 20.5.
    const double objectFloor = object->y * 2.0 + object->yFraction / 128.0;
    const double offset =
        ParseDlgItemFloat(FogEditText(this, kFloorOffset), opened.floorOffset, -100000.0f, 100000.0f);
    platform::Control<QLabel>(this, kReadout)
        ->setText(platform::ToQString(FogFloorTopText(objectFloor, offset, object->height)));
}

// Starts from the opened block and replaces only the settings that preview live, so the block
// handed over still has the opened visibility, soft edges, wisp size and weathers, whatever the
// form says.
void CFogPropertiesDlg::Preview()
{
    if (initialising || !view || !object)
        return;
    FogParams block = opened;
    block.floorOffset =
        ParseDlgItemFloat(FogEditText(this, kFloorOffset), opened.floorOffset, -100000.0f, 100000.0f);
    // The field is in percent and the block in 0..1, so the opened value is scaled up before the
    // parse and the result down after it: an opened 0.4 is passed as 40, and a typed 75 becomes
    // 0.75.
    block.opacityCap =
        ParseDlgItemFloat(FogEditText(this, kOpacity), opened.opacityCap * 100.0f, 0.0f, 100.0f) / 100.0f;
    block.roundness = float(roundness->value()) / 100.0f;
    block.wisps = ParseDlgItemFloat(FogEditText(this, kWisps), opened.wisps * 100.0f, 0.0f, 100.0f) / 100.0f;
    block.drift = ParseDlgItemFloat(FogEditText(this, kDrift), opened.drift, 0.0f, 100000.0f);
    UnpackColour(colour, block.red, block.green, block.blue);
    view->SetFogPreview(object, &block, true);
}

void CFogPropertiesDlg::OnPreviewEdit()
{
    if (initialising)
        return;
    RefreshReadout();
    Preview();
}

// The label follows the slider even while the dialog is being filled; Preview checks the flag for
// itself.
void CFogPropertiesDlg::OnRoundness(int position)
{
    platform::Control<QLabel>(this, kRoundnessLabel)->setText(QString("%1 %").arg(position));
    Preview();
}

void CFogPropertiesDlg::OnChooseColour()
{
    const std::optional<platform::ColorRef> chosen = platform::PickColor(this, colour);
    if (!chosen)
        return;
    // Keeps just the three colour bytes. A cancelled picker has already returned, leaving the
    // colour and the preview as they were.
    colour = *chosen & 0xFFFFFF;
    PaintSwatch();
    Preview();
}

// Changes the controls and the working values but neither opened nor fog, so cancelling afterwards
// still leaves the caller's block alone. The flag is up while the texts are written, so the fields
// do not each start a preview; the calls at the end show the new set together.
void CFogPropertiesDlg::OnDefaults()
{
    initialising = true;
    values = DefaultFogValues();
    colour = platform::Rgb(kDefaultFogColour[0], kDefaultFogColour[1], kDefaultFogColour[2]);
    WriteControls();
    initialising = false;
    roundness->setValue(100);
    platform::Control<QLabel>(this, kRoundnessLabel)->setText("100 %");
    for (int n = 0; n < kWeatherCount; ++n)
        platform::Control<QCheckBox>(this, kFirstWeather + n)->setChecked(true);
    PaintSwatch();
    RefreshReadout();
    Preview();
}

// Reads the numbers into locals first and builds a complete block before assigning it, so fog
// never holds a partly read form.
void CFogPropertiesDlg::accept()
{
    FogDialogValues read = values;
    double offset = 0, visibility = 0, halfHeight = 0, sides = 0, top = 0, bottom = 0;
    double opacity = 0, wisps = 0, wispSize = 0, drift = 0;
    platform::Ddx ddx(*this, true);
    ddx.Float(kFloorOffset, offset, -10000.0, 10000.0)
        .Float(kVisibility, visibility, 1.0, 100000.0)
        .Float(kHalfHeight, halfHeight, 0.0, 100000.0)
        .Float(kSoftSides, sides, 0.0, 100000.0)
        .Float(kSoftTop, top, 0.0, 100000.0)
        .Float(kSoftBottom, bottom, 0.0, 100000.0)
        .Float(kOpacity, opacity, 0.0, 100.0)
        .Float(kWisps, wisps, 0.0, 100.0)
        .Float(kWispSize, wispSize, 1.0, 100000.0)
        .Float(kDrift, drift, 0.0, 100000.0);
    // A number that is refused ends the method here, with the dialog still open and fog unchanged.
    if (!ddx.Ok())
        return;
    read.floorOffset = float(offset);
    read.visibility = float(visibility);
    read.halfHeight = float(halfHeight);
    read.softSides = float(sides);
    read.softTop = float(top);
    read.softBottom = float(bottom);
    read.opacityPercent = float(opacity);
    read.wispsPercent = float(wisps);
    read.wispSize = float(wispSize);
    read.drift = float(drift);
    std::array<bool, 9> checks{};
    for (int n = 0; n < kWeatherCount; ++n)
        checks[std::size_t(n)] = platform::Control<QCheckBox>(this, kFirstWeather + n)->isChecked();
    // ClosedFogBlock is not given the picked colour or the object, so both are applied to the
    // block it returns.
    FogParams block = ClosedFogBlock(opened, read, roundness->value(), checks);
    UnpackColour(colour, block.red, block.green, block.blue);
    // The size comes from the object itself, not from the read-only fields, which only display it.
    if (object) {
        block.width = float(object->width);
        block.length = float(object->length);
        block.height = float(object->height);
    }
    fog = block;
    QDialog::accept();
}
