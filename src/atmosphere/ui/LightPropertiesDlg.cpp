/*
 * Edits one block of light parameters in a form and sends changes to the view as a live preview.
 * Opening turns the caller's block into the edit values, which fill the controls; after that the
 * controls hold the newest input, and a new block is assembled from them, on top of the edit
 * values, whenever a preview is due. The colour has no field of its own and travels beside the
 * edit values as a packed number. A flag holds previews back while code fills the controls.
 * Accepting reads the fields a second time, with checks, before the caller's block is replaced.
 */
#include "atmosphere/ui/LightPropertiesDlg.h"

#include "atmosphere/LightFogDialogRules.h"
#include "atmosphere/WeatherMask.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/Units.h"
#include "view/OrmelView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace {

// The constructor registers controls under these numbers and the other methods find them again by
// number. The cone's labels have ids too, because ApplyEnableRule() greys them together with their
// fields.
enum : int
{
    kRadius = 1323,
    kBrightness = 1338,
    kLightHeight = 1324,
    kAimOffset = 1339,
    kLightSwatch = 1325,
    kLightChoose = 1326,
    kSource = 1327,
    kGlowRadius = 1328,
    kStatus = 1571,
    kConeGroup = 1332,
    kConeLength = 1329,
    kConeRim = 1330,
    kConeBase = 1331,
    kConeLengthLabel = 1333,
    kConeRimLabel = 1334,
    kConeBaseLabel = 1335,
    kAllWeathers = 1572,
    kLightDefaults = 1336,
};

QLineEdit* NumberEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    edit->setMaximumWidth(90);
    return edit;
}

QLabel* IdLabel(QWidget* parent, int id, const char* text)
{
    auto* label = new QLabel(text, parent);
    platform::SetControlId(label, id);
    return label;
}

std::string EditText(const QWidget* dialog, int id)
{
    // A control that is not found reads as empty text, so callers need no null check.
    const auto* edit = platform::Control<QLineEdit>(dialog, id);
    return edit ? platform::FromQString(edit->text()) : std::string();
}

// The lenient read used while the user is still typing: the parser gets a fallback and the limits,
// so a half-typed number need not interrupt the preview. accept() goes through the checking
// exchange instead.
float ReadFloat(const QWidget* dialog, int id, float fallback, float minimum, float maximum)
{
    return ParseDlgItemFloat(EditText(dialog, id), fallback, minimum, maximum);
}

} // namespace

// Builds the controls empty and connects them last, so nothing set up here runs a handler. Their
// contents, including the source list, come from OnInitDialog().
CLightPropertiesDlg::CLightPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("244");
    setWindowTitle("Light Properties");

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts label, field and optional note into the three columns of the current row, then moves
    // on, so the order of the calls below is the order on screen.
    auto addRow = [&](const char* label, QWidget* field, const char* note) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(field, row, 1);
        if (note)
            grid->addWidget(new QLabel(note, this), row, 2);
        ++row;
    };
    auto addNote = [&](const char* text) {
        auto* note = new QLabel(text, this);
        note->setWordWrap(true);
        grid->addWidget(note, row++, 0, 1, 3);
    };
    addRow("Pool radius on ground (ft)", NumberEdit(this, kRadius), "= cyan ring");
    addRow("Brightness (x)", NumberEdit(this, kBrightness), "1 = headlight");
    addNote("Fills the pool's middle.  0.25 to 3.75 - soft below 1.");
    addRow("Height above object (ft)", NumberEdit(this, kLightHeight), "costs nothing");
    addRow("Aim offset (ft)", NumberEdit(this, kAimOffset), nullptr);
    addNote("Throws the pool the way the box faces.  0 = below it.");

    auto* swatch = IdLabel(this, kLightSwatch, "");
    swatch->setFixedSize(40, 20);
    // A label normally leaves its background unpainted; without this the Window colour set by
    // PaintSwatch() would not show.
    swatch->setAutoFillBackground(true);
    swatch->setFrameShape(QFrame::Box);
    auto* choose = new QPushButton("Choose...", this);
    platform::SetControlId(choose, kLightChoose);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(swatch);
    colourRow->addWidget(choose);
    colourRow->addStretch(1);
    grid->addWidget(new QLabel("Colour", this), row, 0);
    grid->addLayout(colourRow, row++, 1, 1, 2);

    auto* source = new QComboBox(this);
    platform::SetControlId(source, kSource);
    addRow("Visible source", source, nullptr);
    addRow("Glow radius (ft)", NumberEdit(this, kGlowRadius), nullptr);
    addNote("Mode 0 is not off - it hides the bulb, not the pool.");

    auto* cone = new QGroupBox("Cone", this);
    platform::SetControlId(cone, kConeGroup);
    // Adding widgets to this layout moves them from the dialog to the group box, so a lookup by id
    // from the dialog has to reach nested children.
    auto* coneGrid = new QGridLayout(cone);
    coneGrid->addWidget(IdLabel(this, kConeLengthLabel, "Length (ft)"), 0, 0);
    coneGrid->addWidget(NumberEdit(this, kConeLength), 0, 1);
    coneGrid->addWidget(IdLabel(this, kConeRimLabel, "Radius at far end (ft)"), 1, 0);
    coneGrid->addWidget(NumberEdit(this, kConeRim), 1, 1);
    coneGrid->addWidget(IdLabel(this, kConeBaseLabel, "Width at source (ft)"), 2, 0);
    coneGrid->addWidget(NumberEdit(this, kConeBase), 2, 1);

    auto* allWeathers = new QCheckBox("Glow and cone in all weathers (stadium lights)", this);
    platform::SetControlId(allWeathers, kAllWeathers);
    auto* status = IdLabel(this, kStatus, "Radius = wide.  Height = free.");
    status->setWordWrap(true);
    status->setMinimumWidth(320);

    auto* defaults = new QPushButton("Defaults", this);
    platform::SetControlId(defaults, kLightDefaults);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(cone);
    layout->addWidget(allWeathers);
    layout->addWidget(status);
    layout->addLayout(buttons);

    // textChanged also fires when code sets a text, not just on typing. WriteControls() therefore
    // triggers OnEdited() for the fields it alters, which is why its callers raise the
    // initialising flag first.
    for (int id :
         {kRadius, kBrightness, kLightHeight, kConeLength, kAimOffset, kGlowRadius, kConeRim, kConeBase})
        connect(platform::Control<QLineEdit>(this, id), &QLineEdit::textChanged, this,
                [this] { OnEdited(); });
    // clicked and, below, activated report user actions alone, so WriteControls() can set the tick
    // and the list entry without starting a handler.
    connect(allWeathers, &QCheckBox::clicked, this, [this] { OnEdited(); });
    connect(source, &QComboBox::activated, this, [this] { OnVisibleSource(); });
    connect(choose, &QPushButton::clicked, this, [this] { OnChooseColour(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
}

// The list has to be filled before WriteControls() can select an entry in it, and the colour has
// to be packed before PaintSwatch() reads it. With radiusRaised set, a preview is sent at once
// instead of at the first edit; that call must come after the flag is lowered, since OnEdited()
// sends nothing while it is up.
void CLightPropertiesDlg::OnInitDialog()
{
    initialising = true;
    auto* source = platform::Control<QComboBox>(this, kSource);
    // Emptying the list first keeps the entries from doubling if the dialog is initialised again.
    source->clear();
    source->addItems({"0 - none (still lights)", "1 - glow sprite", "2 - glow sprite + cone"});
    values = OpenLightBlock(light, radiusRaised);
    colour = PackColour(values.red, values.green, values.blue);
    WriteControls();
    PaintSwatch();
    ApplyEnableRule();
    RefreshStatus();
    initialising = false;
    if (radiusRaised)
        OnEdited();
}

void CLightPropertiesDlg::WriteControls()
{
    // False makes the exchange write to the controls; accept() passes true to read from them.
    platform::Ddx ddx(*this, false);
    ddx.Float(kRadius, values.radius)
        .Float(kBrightness, values.brightness)
        .Float(kLightHeight, values.height)
        .Float(kAimOffset, values.aimOffset)
        .Float(kGlowRadius, values.glowRadius)
        .Float(kConeLength, values.coneLength)
        .Float(kConeRim, values.coneRim)
        .Float(kConeBase, values.coneBase);
    // Any non-zero value counts as ticked and is reduced to 1, so 4 becomes 1.
    int allWeathers = values.allWeathers != 0;
    ddx.Check(kAllWeathers, allWeathers);
    platform::Control<QComboBox>(this, kSource)->setCurrentIndex(values.visibleSource);
}

// Gives the chosen entry, 0 to 2. With nothing selected the combo box reports -1, and the number
// in the edit values is returned instead of being lost.
int CLightPropertiesDlg::SelectedSource() const
{
    const int index = platform::Control<QComboBox>(this, kSource)->currentIndex();
    return index < 0 || index > 2 ? values.visibleSource : index;
}

// Makes the present input the new edit values, and with that the fallback for later reads of a
// field that cannot be parsed.
void CLightPropertiesDlg::ReadBack()
{
    values = CurrentBlock();
}

// Starts from a copy of the edit values, so whatever has no control here passes through unchanged,
// and the edit values themselves stay as they are.
LightParams CLightPropertiesDlg::CurrentBlock() const
{
    LightParams block = values;
    // The preview accepts a radius down to 0, while accept() asks for at least 1; a number on its
    // way to being typed may be smaller than the final one.
    block.radius = ReadFloat(this, kRadius, values.radius, 0.0f, 4095.0f);
    block.brightness = ReadFloat(this, kBrightness, values.brightness, 0.25f, 3.75f);
    block.height = ReadFloat(this, kLightHeight, values.height, -4095.0f, 4095.0f);
    block.coneLength = ReadFloat(this, kConeLength, values.coneLength, 0.0f, 4095.0f);
    block.aimOffset = ReadFloat(this, kAimOffset, values.aimOffset, -4095.0f, 4095.0f);
    block.glowRadius = ReadFloat(this, kGlowRadius, values.glowRadius, 0.0f, 4095.0f);
    block.coneRim = ReadFloat(this, kConeRim, values.coneRim, 0.0f, 4095.0f);
    block.coneBase = ReadFloat(this, kConeBase, values.coneBase, 0.0f, 4095.0f);
    block.allWeathers = platform::Control<QCheckBox>(this, kAllWeathers)->isChecked() ? 1 : 0;
    block.visibleSource = SelectedSource();
    // Choosing a colour changes the packed number alone, so the red, green and blue copied from
    // the edit values may be out of date and are replaced here.
    UnpackColour(colour, block.red, block.green, block.blue);
    return block;
}

// Source 0 disables the glow radius, the all-weathers box and the cone; source 1 enables the first
// two; source 2 enables the cone as well. Disabled fields keep their text and are still read by
// CurrentBlock() and accept().
void CLightPropertiesDlg::ApplyEnableRule()
{
    const int source = SelectedSource();
    for (int id :
         {kConeGroup, kConeLengthLabel, kConeRimLabel, kConeBaseLabel, kConeLength, kConeRim, kConeBase})
        platform::Control<QWidget>(this, id)->setEnabled(source == 2);
    platform::Control<QWidget>(this, kGlowRadius)->setEnabled(source != 0);
    platform::Control<QWidget>(this, kAllWeathers)->setEnabled(source != 0);
}

void CLightPropertiesDlg::PaintSwatch()
{
    auto* swatch = platform::Control<QLabel>(this, kLightSwatch);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window,
                     QColor(platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)));
    swatch->setPalette(palette);
}

std::string CLightPropertiesDlg::StatusText() const
{
    return platform::FromQString(platform::Control<QLabel>(this, kStatus)->text());
}

void CLightPropertiesDlg::RefreshStatus()
{
    LightGuideInputs guide;
    // Without a view the guide inputs keep their initial values and the line is still written.
    if (view)
        view->GetLightGuideInputs(&guide.mask, &guide.ambient, &guide.coarseGrid);
    // A copy is filled from the controls, so updating the status line never changes the edit
    // values. The radius is passed as raw text, next to the edit value, because the status rule
    // judges what was typed.
    LightParams cone = values;
    cone.visibleSource = SelectedSource();
    cone.coneLength = ReadFloat(this, kConeLength, values.coneLength, 0.0f, 4095.0f);
    cone.coneRim = ReadFloat(this, kConeRim, values.coneRim, 0.0f, 4095.0f);
    cone.coneBase = ReadFloat(this, kConeBase, values.coneBase, 0.0f, 4095.0f);
    const std::string text =
        LightStatusLine(radiusRaised, EditText(this, kRadius), values.radius, guide, cone);
    platform::Control<QLabel>(this, kStatus)->setText(platform::ToQString(text));
}

// The status line is refreshed even while controls are being filled or no view is set; just the
// preview depends on both a view and an object.
void CLightPropertiesDlg::OnEdited()
{
    RefreshStatus();
    if (initialising || !view || !object)
        return;
    const LightParams block = CurrentBlock();
    view->SetLightPreview(object, &block, true);
}

void CLightPropertiesDlg::OnVisibleSource()
{
    // The input is stored first, so the enable rule and the preview that follow work from the same
    // source number.
    ReadBack();
    ApplyEnableRule();
    OnEdited();
}

void CLightPropertiesDlg::OnChooseColour()
{
    const std::optional<platform::ColorRef> chosen = platform::PickColor(this, colour);
    if (!chosen)
        return;
    // Keeps the low three bytes, one per colour part, and drops the rest: 0x02FF8000 becomes
    // 0xFF8000.
    colour = *chosen & 0xFFFFFF;
    PaintSwatch();
    OnEdited();
}

void CLightPropertiesDlg::OnDefaults()
{
    // With the flag up, the field changes below send no previews of half old, half new values.
    // OnEdited() at the end sends a single complete one.
    initialising = true;
    values = DefaultLightBlock();
    colour = PackColour(values.red, values.green, values.blue);
    WriteControls();
    initialising = false;
    ApplyEnableRule();
    PaintSwatch();
    OnEdited();
}

void CLightPropertiesDlg::accept()
{
    double radius = 0.0;
    double brightness = 0.0;
    platform::Ddx ddx(*this, true);
    // These two fields carry limits, which the exchange checks as doubles; they are narrowed to
    // float once the whole form has passed.
    ddx.Float(kRadius, radius, 1.0, 4095.0).Float(kBrightness, brightness, 0.25, 3.75);
    LightParams read = values;
    ddx.Float(kLightHeight, read.height)
        .Float(kAimOffset, read.aimOffset)
        .Float(kGlowRadius, read.glowRadius)
        .Float(kConeLength, read.coneLength)
        .Float(kConeRim, read.coneRim)
        .Float(kConeBase, read.coneBase);
    // A failed exchange leaves the dialog open and the caller's block untouched, since everything
    // so far was read into locals.
    if (!ddx.Ok())
        return;
    read.radius = float(radius);
    read.brightness = float(brightness);
    read.visibleSource = SelectedSource();
    read.allWeathers = platform::Control<QCheckBox>(this, kAllWeathers)->isChecked() ? 1 : 0;
    UnpackColour(colour, read.red, read.green, read.blue);
    // The block handed back goes through a last closing step, so it need not equal the typed
    // numbers field by field.
    light = ClosedLightBlock(read);
    QDialog::accept();
}
