/*
 * Runs a dialog whose controls feed a terrain generator and whose grey square shows the last
 * result. The constructor lays out and wires the widgets; OnInitDialog, which needs the public
 * input fields filled, sizes the buffers, sets the controls and generates once. Later events from
 * sliders, radios, buttons and feet edits lead back to Generate. In feet mode the heights live in
 * members that sliders and edits mirror, while in 8-bit mode the slider positions themselves are
 * the state. On OK the settings are written back for the next use.
 */
#include "view/TerrainGenDlg.h"

#include "platform/CrtRand.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/Units.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// The constructor gives these ids to the widgets, and the other methods find the widgets by them
// instead of keeping pointers, so both sides must use the same id.
enum : int
{
    kRand = 1091,
    kPreviewPlace = 1184,
    kGroundSlider = 1185,
    kHillSlider = 1186,
    kValleySlider = 1187,
    kSmoothSlider = 1188,
    kSeedEdit = 1190,
    kApply = 1191,
    kGroundLabel = 1192,
    kHillLabel = 1193,
    kValleyLabel = 1194,
    kSmoothLabel = 1195,
    kClassicRadio = 1280,
    kFractalRadio = 1281,
    kForLabel = 1346,
    kGroundFeet = 1661,
    kHillFeet = 1662,
    kValleyFeet = 1663,
};

constexpr const char* kTitle = "Generate Terrain";

// The format must take exactly one int. A text longer than 63 characters is cut.
std::string Numbered(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The preview: a sunken edge and the grey picture 2 pixels inside it.
class PreviewArea : public QWidget
{
public:
    // Keeps no copy of the picture: side and preview are read from the dialog at each paint, so
    // new data shows after an update().
    PreviewArea(CTerrainGenDlg& owner, QWidget* parent) : QWidget(parent), dialog(owner)
    {
        setMinimumSize(64, 64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect square = CTerrainGenDlg::PreviewSquare(rect());
        // The picture loses 2 pixels on each side, so a square of 8 leaves it only 4 by 4.
        if (square.width() < 8 || square.height() < 8)
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(square.topLeft(), square.topRight());
        painter.drawLine(square.topLeft(), square.bottomLeft());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(square.bottomLeft(), square.bottomRight());
        painter.drawLine(square.topRight(), square.bottomRight());
        const int n = dialog.side;
        // The image below wraps the vector's bytes without copying and reads n rows of n bytes, so
        // a shorter buffer must not reach it. After a failed allocation the preview is empty and
        // just the edge is drawn.
        if (dialog.preview.size() < std::size_t(n) * n)
            return;
        const QRect inside = square.adjusted(2, 2, -2, -2);
        // Row z = 0 is the top of the picture.
        const QImage image(dialog.preview.data(), n, n, n, QImage::Format_Grayscale8);
        // Smoothing is for shrinking, where source pixels would be dropped; an enlarged preview
        // keeps its hard-edged cells.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, inside.width() < n);
        painter.drawImage(inside, image);
    }

private:
    CTerrainGenDlg& dialog;
};

} // namespace

CTerrainGenDlg::CTerrainGenDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("180");
    setWindowTitle(kTitle);
    auto* outer = new QHBoxLayout(this);
    auto* controls = new QVBoxLayout;
    outer->addLayout(controls);

    auto* kinds = new QHBoxLayout;
    for (const auto& [id, text] : {std::pair{kClassicRadio, "Classic"}, std::pair{kFractalRadio, "Fractal"}}) {
        auto* radio = new QRadioButton(text, this);
        platform::SetControlId(radio, id);
        // clicked comes from the user and not from setChecked, so choosing the radio in
        // OnInitDialog does not start a generation.
        connect(radio, &QRadioButton::clicked, this, [this] { OnKindChanged(); });
        kinds->addWidget(radio);
    }
    controls->addLayout(kinds);

    // Label, slider and feet edit of each row. The 0 means no edit: smoothness is a percentage,
    // not a height.
    const std::array<std::array<int, 3>, 4> rows{{{kGroundLabel, kGroundSlider, kGroundFeet},
                                                  {kHillLabel, kHillSlider, kHillFeet},
                                                  {kValleyLabel, kValleySlider, kValleyFeet},
                                                  {kSmoothLabel, kSmoothSlider, 0}}};
    auto* grid = new QGridLayout;
    // Each row takes two grid rows, the label above its slider and edit: row 2, the valley, fills
    // grid rows 4 and 5.
    for (int row = 0; row < 4; ++row) {
        auto* text = new QLabel(this);
        platform::SetControlId(text, rows[row][0]);
        text->setMinimumWidth(140);
        grid->addWidget(text, 2 * row, 0, 1, 2);
        auto* slider = new platform::Trackbar(Qt::Horizontal, this);
        platform::SetControlId(slider, rows[row][1]);
        // The id is captured by value because rows is gone once the constructor returns.
        slider->SetScrollHandler([this, id = rows[row][1]](int, int position) { OnScroll(id, position); });
        grid->addWidget(slider, 2 * row + 1, 0);
        if (rows[row][2] != 0) {
            auto* edit = new QLineEdit(this);
            platform::SetControlId(edit, rows[row][2]);
            edit->setMaximumWidth(80);
            // RelabelFeet is what shows the edits, so in 8-bit mode they stay hidden.
            edit->hide();
            platform::OnKillFocus(edit, [this] { OnFeetEditLeft(); });
            grid->addWidget(edit, 2 * row + 1, 1);
        }
    }
    controls->addLayout(grid);

    auto* seedRow = new QHBoxLayout;
    seedRow->addWidget(new QLabel("Seed:", this));
    auto* seedEdit = new QLineEdit(this);
    platform::SetControlId(seedEdit, kSeedEdit);
    seedEdit->setMaximumWidth(60);
    seedRow->addWidget(seedEdit);
    auto* apply = new QPushButton("Apply", this);
    platform::SetControlId(apply, kApply);
    connect(apply, &QPushButton::clicked, this, [this] { Generate(); });
    seedRow->addWidget(apply);
    auto* rand = new QPushButton("Rand", this);
    platform::SetControlId(rand, kRand);
    connect(rand, &QPushButton::clicked, this, [this] { OnRand(); });
    seedRow->addWidget(rand);
    controls->addLayout(seedRow);

    auto* forLabel = new QLabel(this);
    platform::SetControlId(forLabel, kForLabel);
    controls->addWidget(forLabel);
    controls->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    controls->addLayout(buttons);

    previewArea = new PreviewArea(*this, this);
    platform::SetControlId(previewArea, kPreviewPlace);
    outer->addWidget(previewArea, 1);
    setSizeGripEnabled(true);
}

// An area 300 wide and 200 high at the origin gives a square of 200 starting at x 50. A negative
// extent gives size 0, which the paint code then skips.
QRect CTerrainGenDlg::PreviewSquare(const QRect& area)
{
    const int size = std::max(0, std::min(area.width(), area.height()));
    return QRect(area.left() + (area.width() - size) / 2, area.top() + (area.height() - size) / 2, size, size);
}

void CTerrainGenDlg::OnInitDialog()
{
    // A side other than the three larger ones becomes 256.
    if (side != 512 && side != 1024 && side != 2048)
        side = 256;
    // The 8-bit buffer holds 256 x 256 heights, so larger sides need the fine result. This comes
    // before the feet mode test: side 512 with feet mode set and fine unset keeps feet mode.
    if (side > 256)
        fine = 1;
    if (!fine)
        feetMode = 0;
    const std::size_t count = std::size_t(side) * side;
    try {
        // Mid-grey filler until the first generation. The fine result gets its memory only when it
        // is used, and its being empty later tells Generate that there is none.
        preview.assign(count, 100);
        heights8.assign(kTerrainGen8Points, 100);
        result.assign(fine ? count : 0, 0);
    } catch (const std::bad_alloc&) {
        preview.clear();
        result.clear();
        platform::ShowMessage(this, "Sorry, there is not enough memory to generate terrain.", kTitle,
                              platform::MB_OK | platform::MB_ICONWARNING);
        // Closed as Cancel once the loop runs.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        // Leaving here keeps ready false, so done does not store the size of a dialog that was
        // never laid out.
        return;
    }
    SetLabel(kForLabel, label);

    // Ranges come before positions, because a slider clips a value to the range it has at that
    // moment.
    for (int id : {kGroundSlider, kHillSlider, kValleySlider})
        if (auto* slider = platform::Control<QSlider>(this, id))
            slider->setRange(0, 255);
    if (auto* slider = platform::Control<QSlider>(this, kSmoothSlider))
        slider->setRange(0, 100);
    if (feetMode) {
        // Keeps the maximum positive for the limits and slider conversions that follow.
        maxHeight = std::max<int32_t>(maxHeight, 1);
        // accept writes to the same table, so the values last accepted for this height class are
        // the starting point here.
        const TerrainGenFeetValues& column = TerrainGenFeetDefaults()[std::size_t(HeightClassIndex(maxHeight))];
        // The stored heights may come from a grid with a higher maximum, so they are limited to
        // this one's.
        ground = std::min(column.ground, maxHeight);
        hill = std::min(column.hill, maxHeight);
        valley = std::min(column.valley, maxHeight);
        roughness = column.roughness;
        // A negative stored range marks one not set yet; the hill height's slider position then
        // serves as the range.
        range = column.range < 0 ? HeightToSlider(hill, maxHeight) : column.range;
        SetSlider(kSmoothSlider, column.smoothness);
        SetLabel(kSmoothLabel, Numbered("Smoothness: %d%%", column.smoothness));
    } else {
        SetSlider(kGroundSlider, ground8);
        SetSlider(kHillSlider, hill8);
        SetSlider(kValleySlider, valley8);
        SetSlider(kSmoothSlider, smooth8);
    }
    // Only the low 8 bits are shown, so a seed of 300 appears as 44. Generate reads the seed back
    // from this text.
    if (auto* edit = platform::Control<QLineEdit>(this, kSeedEdit))
        edit->setText(QString::number(seed & 255));
    if (auto* radio = platform::Control<QRadioButton>(this, kind == 1 ? kFractalRadio : kClassicRadio))
        radio->setChecked(true);
    if (feetMode)
        RelabelFeet();
    else
        RelabelEightBit();

    // The first size is the smallest; a remembered size that fits the screens is taken.
    adjustSize();
    setMinimumSize(size());
    // The virtual geometry spans all screens of the desktop. With no screen the rectangle is empty
    // and the upper limit is not applied.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    if (rememberedWidth >= width() && rememberedHeight >= height() &&
        (desktop.isEmpty() || (rememberedWidth <= desktop.width() && rememberedHeight <= desktop.height())))
        resize(rememberedWidth, rememberedHeight);
    // Set only now, so a feet edit losing focus during the setup does not start a generation on
    // half-filled controls.
    ready = true;
    Generate();
}

// A missing control reads as 0.
int CTerrainGenDlg::SliderPos(int id) const
{
    const auto* slider = platform::Control<QSlider>(this, id);
    return slider ? slider->value() : 0;
}

void CTerrainGenDlg::SetSlider(int id, int position)
{
    if (auto* slider = platform::Control<QSlider>(this, id))
        slider->setValue(position);
}

void CTerrainGenDlg::SetLabel(int id, const std::string& text)
{
    if (auto* widget = platform::Control<QLabel>(this, id))
        widget->setText(platform::ToQString(text));
}

void CTerrainGenDlg::ReadSeedAndKind()
{
    if (auto* edit = platform::Control<QLineEdit>(this, kSeedEdit)) {
        // The seed's edit holds 0..255; no number reads as 0.
        const std::string text = platform::FromQString(edit->text().trimmed());
        const double value = platform::ParseNumberPrefix(text).value_or(0.0);
        // Out of range values are clamped, 300 to 255, and the cast drops a fraction.
        seed = static_cast<int>(std::clamp(value, 0.0, 255.0));
    }
    // Without a checked Fractal radio the kind is Classic.
    const auto* fractal = platform::Control<QRadioButton>(this, kFractalRadio);
    kind = fractal && fractal->isChecked() ? 1 : 0;
}

// Carries both the feet values and the raw slider positions, with feetMode beside them. Kind, seed
// and heights come from members, so ReadSeedAndKind and ReadFeetEdits must have run before; the
// slider positions are read live.
TerrainGenChoice CTerrainGenDlg::Choice() const
{
    TerrainGenChoice choice;
    choice.kind = kind;
    choice.seed = seed;
    choice.feetMode = feetMode != 0;
    choice.maxHeight = maxHeight;
    choice.ground = ground;
    choice.hill = hill;
    choice.valley = valley;
    choice.range = range;
    choice.roughness = roughness;
    choice.sliders = {SliderPos(kGroundSlider), SliderPos(kHillSlider), SliderPos(kValleySlider),
                      SliderPos(kSmoothSlider)};
    return choice;
}

// Reads the controls first, so text typed in an edit that still has the focus counts too.
// resultValid tells accept whether there is a terrain to hand over.
void CTerrainGenDlg::Generate()
{
    ReadSeedAndKind();
    if (feetMode)
        ReadFeetEdits();
    const TerrainGenParams params = TerrainGenParamsFor(Choice());
    if (fine) {
        // An empty result, left by a failed allocation, is never passed to the generator. On
        // failure the preview keeps its previous picture.
        resultValid = !result.empty() && GenerateTerrain(params, side, result, maxHeight);
        if (resultValid)
            FineResultPreview(result, maxHeight, feetMode != 0, preview);
    } else if (heights8.size() == std::size_t(kTerrainGen8Points) && preview.size() == heights8.size()) {
        // The fixed-size span needs exactly this many bytes, which the size test above ensures.
        GenerateTerrain8(params, std::span<uint8_t, kTerrainGen8Points>(heights8.data(), kTerrainGen8Points));
        // The 8-bit heights are themselves the grey values, so the preview is a plain copy.
        preview = heights8;
        resultValid = true;
    }
    if (previewArea)
        previewArea->update();
}

void CTerrainGenDlg::OnScroll(int slider, int position)
{
    if (feetMode) {
        // A slider has only 256 positions, so going from height to position and back can lose
        // detail. The height is replaced only if the slider has really moved off its position,
        // which keeps an exact typed height when the event merely repeats it.
        if (slider == kGroundSlider && HeightToSlider(ground, maxHeight) != position)
            ground = SliderToHeight(position, maxHeight);
        // The hill and valley sliders do double duty: in Classic they set heights, in Fractal they
        // set range and roughness, and hill and valley keep their values for a switch back.
        if (kind == 0) {
            if (slider == kHillSlider && HeightToSlider(hill, maxHeight) != position)
                hill = SliderToHeight(position, maxHeight);
            if (slider == kValleySlider && HeightToSlider(valley, maxHeight) != position)
                valley = SliderToHeight(position, maxHeight);
        } else {
            if (slider == kHillSlider)
                range = position;
            if (slider == kValleySlider)
                roughness = position;
        }
        // Smoothness has no member of its own; the slider holds it until accept.
        if (slider == kSmoothSlider)
            SetLabel(kSmoothLabel, Numbered("Smoothness: %d%%", position));
        // Must come before Generate, which reads the feet edits: with the old text still in them,
        // it would put the old height back and undo the scroll.
        RelabelFeet();
    } else {
        RelabelEightBit();
    }
    Generate();
}

void CTerrainGenDlg::OnKindChanged()
{
    // The relabelling below goes by kind, so the radios are read first.
    ReadSeedAndKind();
    if (feetMode)
        RelabelFeet();
    else
        RelabelEightBit();
    Generate();
}

void CTerrainGenDlg::OnRand()
{
    // The mask keeps the seed in 0..255, the range the edit accepts.
    seed = platform::Rand() & 255;
    // The edit has to hold the new seed before Generate runs, since ReadSeedAndKind takes the seed
    // from there and would otherwise bring back the old one.
    if (auto* edit = platform::Control<QLineEdit>(this, kSeedEdit))
        edit->setText(QString::number(seed));
    Generate();
}

// Writes the captions from the live slider positions. Fractal uses the hill and valley sliders as
// range and roughness and has no ground level, so that slider and its label are hidden.
void CTerrainGenDlg::RelabelEightBit()
{
    const bool fractal = kind == 1;
    SetLabel(kGroundLabel, Numbered("Ground level: %d", SliderPos(kGroundSlider)));
    SetLabel(kHillLabel, Numbered(fractal ? "Max range: %d" : "Max hill height: %d", SliderPos(kHillSlider)));
    SetLabel(kValleyLabel, Numbered(fractal ? "Roughness: %d" : "Min valley depth: %d", SliderPos(kValleySlider)));
    SetLabel(kSmoothLabel, Numbered("Smoothness: %d%%", SliderPos(kSmoothSlider)));
    for (int id : {kGroundSlider, kGroundLabel})
        if (auto* widget = platform::Control<QWidget>(this, id))
            widget->setVisible(!fractal);
}

// Pushes the members out to sliders, captions and edits, the opposite direction of ReadFeetEdits.
// Members must be up to date before the call, as text not yet read is overwritten.
void CTerrainGenDlg::RelabelFeet()
{
    const bool fractal = kind == 1;
    SetSlider(kGroundSlider, HeightToSlider(ground, maxHeight));
    SetSlider(kHillSlider, fractal ? range : HeightToSlider(hill, maxHeight));
    SetSlider(kValleySlider, fractal ? roughness : HeightToSlider(valley, maxHeight));
    SetLabel(kGroundLabel, "Ground level (ft)");
    SetLabel(kHillLabel, fractal ? Numbered("Max range: %d", range) : std::string("Max hill height (ft)"));
    SetLabel(kValleyLabel, fractal ? Numbered("Roughness: %d", roughness) : std::string("Min valley depth (ft)"));
    for (int id : {kGroundSlider, kGroundLabel, kGroundFeet, kHillFeet, kValleyFeet})
        if (auto* widget = platform::Control<QWidget>(this, id))
            widget->setVisible(!fractal);
    // The edits are filled even while Fractal hides them, because ReadFeetEdits parses them
    // whatever the kind.
    const std::pair<int, int32_t> edits[] = {{kGroundFeet, ground}, {kHillFeet, hill}, {kValleyFeet, valley}};
    for (const auto& [id, value] : edits)
        if (auto* edit = platform::Control<QLineEdit>(this, id))
            edit->setText(platform::ToQString(FormatFeet(value)));
}

bool CTerrainGenDlg::ReadFeetEdits()
{
    std::array<int32_t*, 3> values{&ground, &hill, &valley};
    const std::array<int, 3> ids{kGroundFeet, kHillFeet, kValleyFeet};
    bool changed = false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* edit = platform::Control<QLineEdit>(this, ids[i]);
        int32_t value = *values[i];
        // Starts from the stored height and takes the text only if ParseFeet accepts it within
        // 0..maxHeight. Refused text leaves the height alone and does not count as a change.
        if (edit && ParseFeet(platform::FromQString(edit->text()), 0, maxHeight, value) && value != *values[i]) {
            *values[i] = value;
            changed = true;
        }
    }
    // Done after the loop, not inside it: RelabelFeet rewrites all three edits and would wipe out
    // typed text that has not been read yet.
    if (changed)
        RelabelFeet();
    return changed;
}

void CTerrainGenDlg::OnFeetEditLeft()
{
    if (!feetMode || !ready)
        return;
    // Just passing through an edit changes nothing and so costs no new generation.
    if (ReadFeetEdits())
        Generate();
}

void CTerrainGenDlg::accept()
{
    // Without a valid terrain the dialog stays open, and only Cancel leaves it.
    if (!resultValid) {
        platform::ShowMessage(this, "Sorry, there is not enough memory to generate this terrain.", kTitle,
                              platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The seed goes to the settings: text that is no seed of 0..255 is refused, not read as 0.
    int typedSeed = seed;
    // typedSeed serves this check alone. When it fails the dialog stays open with no settings
    // stored; when it passes, ReadSeedAndKind reads the seed into the member.
    if (!platform::Ddx(*this, true).Int(kSeedEdit, typedSeed, 0, 255).Ok())
        return;
    ReadSeedAndKind();
    if (feetMode) {
        // A height that changed since the last run needs a new terrain, or the result would not
        // match the settings stored below.
        if (ReadFeetEdits())
            Generate();
        // A reference, so the assignments update the table's column for this height class and not
        // a copy.
        TerrainGenFeetValues& column = TerrainGenFeetDefaults()[std::size_t(HeightClassIndex(maxHeight))];
        column.ground = ground;
        column.hill = hill;
        column.valley = valley;
        column.roughness = roughness;
        column.range = range;
        column.smoothness = SliderPos(kSmoothSlider);
    } else {
        // In 8-bit mode the positions go to the public fields, where the caller can pick them up.
        ground8 = SliderPos(kGroundSlider);
        hill8 = SliderPos(kHillSlider);
        valley8 = SliderPos(kValleySlider);
        smooth8 = SliderPos(kSmoothSlider);
    }
    QDialog::accept();
}

void CTerrainGenDlg::done(int code)
{
    // OK and Cancel both end here, so the size is kept either way. A maximised or minimised size
    // is left out, as it would come back as the normal size next time.
    if (ready && !isMinimized() && !isMaximized()) {
        rememberedWidth = width();
        rememberedHeight = height();
    }
    QDialog::done(code);
}
