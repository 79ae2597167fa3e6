/*
 * Sets a sun direction and an ambient level through linked controls: a pad, two sliders, typed
 * numbers and preset buttons. A handler puts its input into one shared set of values and then
 * calls Refresh(), which writes those values back to the controls and updates the previews.
 * Refresh() is told when the pad or a slider began the change and leaves that control alone, while
 * blocked signals and a flag keep the updates from looping. The caller's sun and ambient are read
 * at opening and replaced on acceptance. Resizing places the children from rectangles recorded
 * when they were created.
 */
#include "atmosphere/ui/LightingDlg.h"

#include "app/ProgramSettings.h"
#include "atmosphere/ui/LightingPreviews.h"
#include "atmosphere/ui/SunPadCtrl.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <new>

namespace {

// The rectangles in the constructor are laid out for this size; changing it means changing them
// too.
constexpr int kCreatedWidth = 640;
constexpr int kCreatedHeight = 384;
// Ids for the labels and the group, which only move down with the dialog.
constexpr int kUnnamed = -1;

std::string Number(int32_t value)
{
    return std::to_string(value);
}

} // namespace

CLightingDlg::CLightingDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("173");
    setWindowTitle("Lighting");
    setSizeGripEnabled(true);
    resize(kCreatedWidth, kCreatedHeight);
    // The baseline from which resizeEvent() measures growth, so it has to match the size the
    // rectangles below were drawn for.
    createdClient = QSize(kCreatedWidth, kCreatedHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    pad = new CSunPadCtrl(this);
    PlaceChild(pad, kSunPad, QRect(10, 10, 190, 236));
    pad->changed = [this] { OnPadChanged(); };

    heightSlider = new QSlider(Qt::Vertical, this);
    // Positions 0 to 65536 stand for heights -65536 to 0, so a height of -46333 sits at position
    // 19203.
    heightSlider->setRange(0, 65536);
    // A vertical slider has its minimum at the bottom by default. Inverted, position 0 is at the
    // top, which puts height -65536 there and 0 at the bottom.
    heightSlider->setInvertedAppearance(true);
    heightSlider->setTickPosition(QSlider::TicksRight);
    heightSlider->setTickInterval(8192);
    heightSlider->setPageStep(4096);
    heightSlider->setSingleStep(256);
    PlaceChild(heightSlider, kHeightSlider, QRect(205, 10, 28, 236));
    connect(heightSlider, &QSlider::valueChanged, this, [this](int v) { OnHeightSlider(v); });

    terrainPreview = new CTerrainLightPreview(this);
    PlaceChild(terrainPreview, kTerrainPreview, QRect(240, 10, 186, 236));
    cubePreview = new CCubeLightPreview(this);
    PlaceChild(cubePreview, kCubePreview, QRect(432, 10, 198, 236));

    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(names[i], this);
        PlaceChild(label, kUnnamed, QRect(10 + i * 92, 256, 14, 22));
        auto* edit = new QLineEdit(this);
        // Eleven characters are just enough for the longest 32-bit number, -2147483648.
        edit->setMaxLength(11);
        edit->setAlignment(Qt::AlignRight);
        PlaceChild(edit, kEditX + i, QRect(26 + i * 92, 256, 72, 22));
        label->setBuddy(edit);
        // The array index equals the id minus kEditX, which CommitEdit() relies on. The four edit
        // ids must stay consecutive, with ambient as the fourth.
        edits[std::size_t(i)] = edit;
    }
    keepStrength = new QCheckBox("Keep strength", this);
    PlaceChild(keepStrength, kKeepStrength, QRect(292, 256, 130, 22));
    connect(keepStrength, &QCheckBox::toggled, this, [this](bool on) { OnKeepStrength(on); });

    auto* ambientLabel = new QLabel("Ambient", this);
    PlaceChild(ambientLabel, kUnnamed, QRect(10, 284, 56, 22));
    auto* ambientEdit = new QLineEdit(this);
    ambientEdit->setMaxLength(11);
    PlaceChild(ambientEdit, kEditAmbient, QRect(68, 284, 72, 22));
    ambientLabel->setBuddy(ambientEdit);
    edits[3] = ambientEdit;
    ambientSlider = new QSlider(Qt::Horizontal, this);
    ambientSlider->setRange(0, 65535);
    ambientSlider->setPageStep(4096);
    ambientSlider->setSingleStep(256);
    PlaceChild(ambientSlider, kAmbientSlider, QRect(146, 284, 420, 22));
    connect(ambientSlider, &QSlider::valueChanged, this, [this](int v) { OnAmbientSlider(v); });
    ambientPercent = new QLabel(this);
    PlaceChild(ambientPercent, kAmbientPercent, QRect(572, 284, 58, 22));

    auto* group = new QGroupBox("Sun preset", this);
    PlaceChild(group, kUnnamed, QRect(10, 310, 300, 36));
    const char* presetNames[5] = {"N", "E", "S", "W", "Noon"};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(presetNames[i], group);
        // An exclusive group does not let its checked button be cleared, but Refresh() has to
        // clear all five when the sun matches no preset.
        radio->setAutoExclusive(false);
        platform::SetControlId(radio, kPresetIds[std::size_t(i)]);
        // This position is relative to the group box and is not recorded: the radios move with the
        // group.
        radio->setGeometry(8 + i * 54, 14, 52, 20);
        // clicked is not emitted by setChecked(), so Refresh() can set the ticks without asking
        // the preset question.
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnPresetClicked(i); });
        presets[std::size_t(i)] = radio;
    }

    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    PlaceChild(ok, platform::IDOK, QRect(470, 316, 76, 26));
    PlaceChild(cancel, platform::IDCANCEL, QRect(554, 316, 76, 26));

    statusLine = new QLabel(this);
    PlaceChild(statusLine, kStatusLine, QRect(10, 348, 620, 18));
    warningLine = new QLabel(this);
    PlaceChild(warningLine, kWarningLine, QRect(10, 366, 620, 18));

    for (int i = 0; i < 4; ++i)
        platform::OnKillFocus(edits[std::size_t(i)], [this, i] { CommitEdit(kEditX + i); });
    // Has to come after the last child is created, because the filter reaches only the widgets
    // that exist now. The search includes nested ones such as the radios.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CLightingDlg::~CLightingDlg() = default;

// Records the creation rectangle along with placing the widget. A direct child that bypasses this
// keeps its place when the dialog is resized.
void CLightingDlg::PlaceChild(QWidget* widget, int id, const QRect& rect)
{
    if (id != kUnnamed)
        platform::SetControlId(widget, id);
    widget->setGeometry(rect);
    layoutRecord.push_back({widget, {id, rect}});
}

void CLightingDlg::OnInitDialog()
{
    values.Open(sun, ambient);
    pad->SetSun(values.sun);
    pad->SetKeepStrength(values.keepStrength, values.heldStrength);
    {
        // Unblocked, a change of the tick would run OnKeepStrength() in the middle of opening.
        const QSignalBlocker block(keepStrength);
        keepStrength->setChecked(values.keepStrength);
    }
    const SettingsSize& kept = Settings().lightingDialogSize;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    // A remembered size is used when it is no smaller than the minimum and fits the available
    // screen. A width of 600, for instance, is below 630 and leaves the present size alone.
    if (kept.width >= kMinimumWidth && kept.height >= kMinimumHeight && kept.width <= work.width() &&
        kept.height <= work.height())
        resize(kept.width, kept.height);
    // Centring uses the current width and height, so it has to follow the resize.
    move(work.center() - QPoint(width() / 2, height() / 2));
    Refresh();
}

// Works from the creation rectangles each time rather than from the present ones, so repeated
// resizing adds up no error. The differences can be negative: at the minimum size they are 630 -
// 640 = -10 and 358 - 384 = -26.
void CLightingDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int dx = width() - createdClient.width();
    const int dy = height() - createdClient.height();
    for (const auto& [widget, entry] : layoutRecord) {
        const QRect& r = entry.second;
        // Right and bottom are computed as left plus width and top plus height, because
        // QRect::right() and bottom() are one less. The pad, at 10 and 190 wide, ends at 200.
        const LightingRect placed = LightingControlRect(
            entry.first, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, dx, dy);
        widget->setGeometry(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    }
}

// Both OK and Cancel end here, so the size is remembered either way. A minimised window is left
// out, as its size is not one the user picked.
void CLightingDlg::done(int result)
{
    if (!isMinimized())
        Settings().lightingDialogSize = {width(), height()};
    QDialog::done(result);
}

// Sees the children's key presses before they do.
bool CLightingDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        for (int i = 0; i < 4; ++i) {
            // Enter commits the number and stays in the field. Returning true keeps the key from
            // the dialog, which would otherwise press its default button and close.
            if (watched == edits[std::size_t(i)] && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
                CommitEdit(kEditX + i);
                edits[std::size_t(i)]->selectAll();
                return true;
            }
        }
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Left || k == Qt::Key_Right ||
            k == Qt::Key_Up || k == Qt::Key_Down) {
            // A radio reached from the keyboard is not a choice of its preset:
            // the flag stands while this key is handled.
            if (!navigating) {
                navigating = true;
                // A zero timer runs when control returns to the event loop, after this key press
                // has been handled, so a click caused by the key still finds the flag up.
                QTimer::singleShot(0, this, [this] { navigating = false; });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CLightingDlg::OnPadChanged()
{
    values.sun = pad->GetSun();
    values.AfterPadChange();
    // The strength held may have changed with the drag, so the pad is told again before the
    // refresh.
    pad->SetKeepStrength(values.keepStrength, values.heldStrength);
    Refresh(Source::Pad);
}

void CLightingDlg::OnHeightSlider(int position)
{
    if (refreshing)
        return;
    values.SetHeight(int32_t(position) - 65536);
    // With the strength kept, the height that results can differ from the one asked for. Refresh()
    // skips this slider when it is the source, so the handle is moved to the real height here,
    // with signals blocked to avoid coming back in.
    if (values.keepStrength) {
        const int back = HeightSliderPosition(values.sun.y);
        if (back != heightSlider->value()) {
            const QSignalBlocker block(heightSlider);
            heightSlider->setValue(back);
        }
    }
    pad->SetKeepStrength(values.keepStrength, values.heldStrength);
    Refresh(Source::HeightSlider);
}

void CLightingDlg::OnAmbientSlider(int position)
{
    if (refreshing)
        return;
    values.ambient = position;
    Refresh(Source::AmbientSlider);
}

void CLightingDlg::OnKeepStrength(bool on)
{
    values.SetKeepStrength(on);
    pad->SetKeepStrength(values.keepStrength, values.heldStrength);
    Refresh();
}

// Runs when a field loses focus, on Enter and from accept(). A refused text leaves the values as
// they were, and an id outside the four fields changes nothing.
bool CLightingDlg::CommitEdit(int id)
{
    const int index = id - kEditX;
    if (index < 0 || index > 3)
        return false;
    const std::optional<int32_t> value =
        ParseLightingNumber(platform::FromQString(edits[std::size_t(index)]->text()));
    if (value) {
        switch (id) {
        case kEditX:
            values.SetX(*value);
            break;
        case kEditY:
            values.SetHeight(*value);
            break;
        case kEditZ:
            values.SetZ(*value);
            break;
        // The index check above leaves kEditAmbient as the one id that can arrive here.
        default:
            values.ambient = *value;
            break;
        }
        pad->SetKeepStrength(values.keepStrength, values.heldStrength);
    }
    // A refused text shows the number again.
    Refresh();
    return value.has_value();
}

void CLightingDlg::OnPresetClicked(int preset)
{
    // The click has already changed the radio's tick, so even an ignored click needs a refresh to
    // show the true preset again.
    if (navigating || questionOpen) {
        Refresh();
        return;
    }
    const SunPreset& p = SunPresets()[std::size_t(preset)];
    if (!(p.sun == values.sun)) {
        // The message box runs its own event loop, during which another click could arrive; the
        // flag stops a second question from opening over the first.
        questionOpen = true;
        const int answer =
            platform::ShowMessage(this, SunPresetQuestion(preset, values.sun), "Lighting",
                                  platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
        questionOpen = false;
        if (answer == platform::IDYES) {
            values.ApplyPreset(preset);
            pad->SetKeepStrength(values.keepStrength, values.heldStrength);
        }
        // Takes the keyboard focus off the radio, whatever the answer was.
        pad->setFocus();
    }
    // After a No this also takes back the tick that the click set.
    Refresh();
}

void CLightingDlg::Refresh(Source source)
{
    // Setting a control below may lead back here through its handler; such a nested call ends at
    // once.
    if (refreshing)
        return;
    refreshing = true;
    values.RememberAzimuth();
    if (source != Source::Pad)
        pad->SetSun(values.sun);
    if (source != Source::HeightSlider) {
        const QSignalBlocker block(heightSlider);
        heightSlider->setValue(HeightSliderPosition(values.sun.y));
    }
    const int32_t numbers[4] = {values.sun.x, values.sun.y, values.sun.z, values.ambient};
    for (std::size_t i = 0; i < 4; ++i) {
        const QString text = platform::ToQString(Number(numbers[i]));
        // Setting a text moves the cursor and drops the selection, so fields that already show the
        // right number are left alone.
        if (edits[i]->text() != text)
            edits[i]->setText(text);
    }
    if (source != Source::AmbientSlider) {
        const QSignalBlocker block(ambientSlider);
        ambientSlider->setValue(AmbientSliderPosition(values.ambient));
    }
    ambientPercent->setText(platform::ToQString(AmbientPercentText(values.ambient)));
    const int chosen = FindSunPreset(values.sun);
    // An index outside 0 to 4 matches no radio and clears them all.
    for (int i = 0; i < 5; ++i)
        presets[std::size_t(i)]->setChecked(i == chosen);
    statusLine->setText(platform::ToQString(LightingStatusText(values)));
    warningLine->setText(platform::ToQString(LightingWarningText(values.sun, values.ambient)));
    // Shading goes over the whole map, so it is repeated only when the sun or ambient differs from
    // the last shaded pair, or nothing has been shaded yet.
    if (track && !(shaded && shadedSun == values.sun && shadedAmbient == values.ambient)) {
        // The ground cannot change while the dialog is up: its heights are read once.
        const int cells = track->GetWorldCells();
        // A negative count is treated as 0 before squaring; 256 cells give 65536 entries.
        const std::size_t size = std::size_t(std::max(cells, 0)) * std::size_t(std::max(cells, 0));
        bool have = true;
        try {
            if (shadeMap.size() != size)
                shadeMap.assign(size, 0);
            if (halfHeights.size() != size) {
                halfHeights.assign(size, 0);
                track->terrain.GetHalfHeights(halfHeights);
            }
        } catch (const std::bad_alloc&) {
            // Both buffers are emptied together. A height buffer that had its size but not its
            // contents would pass the size test next time and never be read.
            shadeMap.clear();
            halfHeights.clear();
            have = false;
        }
        if (have && size > 0) {
            ComputeShadeMap(halfHeights, values.sun, values.ambient, shadeMap, cells);
            terrainPreview->SetShadeMap(shadeMap, cells);
            shaded = true;
            shadedSun = values.sun;
            shadedAmbient = values.ambient;
        } else {
            // An empty map makes the preview show a plain grey square.
            terrainPreview->SetShadeMap({}, 0);
        }
    }
    cubePreview->SetLight(values.sun, values.ambient);
    refreshing = false;
}

void CLightingDlg::accept()
{
    // The number being typed counts.
    for (int i = 0; i < 4; ++i)
        if (focusWidget() == edits[std::size_t(i)])
            CommitEdit(kEditX + i);
    // A refused text does not hold the dialog open: CommitEdit() has put the previous number back,
    // and that one is handed over.
    sun = values.sun;
    ambient = values.ambient;
    QDialog::accept();
}
