/*
 * Builds the controls of six dialog bars, draws their icons and fills in their starting values.
 * Each builder creates a bar and numbers its controls with SetControlId; ApplyInitialBarState
 * later finds them again with Control, by bar and number. The two halves share nothing but these
 * numbers, so one changed in a builder must change there too. The builders have to run first, and
 * the setters do nothing when a lookup gives null. Values travel one way here, from the settings
 * into the widgets.
 */
#include "app/DialogBars.h"

#include "app/BarRules.h"
#include "app/ProgramSettings.h"
#include "platform/ui/Controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <string>
#include <utility>

using platform::Control;
using platform::SetControlId;

namespace {

// Indexed by tool number, in step with kTerrainToolIcons and the button ids from 1100 up.
// BuildTerrainToolsBar splits each text at its line break, so an entry needs exactly one.
constexpr std::array<const char*, kTerrainToolCount> kTerrainToolPrompts{
    "Add constant value to terrain\nRaise (add)",
    "Add hill to terrain\nHill (add)",
    "Add Slope to terrain\nSlope (add)",
    "Add Mound to terrain\nMound (add)",
    "Add Bumps to terrain\nBumps (add)",
    "Smooth area of terrain\nSmooth",
    "Set flat Plane area in terrain\nPlane",
    "Direct Edit of single terrain points\nSingle-point direct edit",
};

// The terrain tool radios' pictures, tool by tool.
constexpr std::array<int, kTerrainToolCount> kTerrainToolIcons{140, 141, 142, 143, 149, 150, 151, 152};

// A list whose shown entry is cut with an ellipsis to the width the bar
// gives it, so that a long entry never widens the bar; the whole text is the tip.
class ElidingComboBox : public QComboBox
{
public:
    // The width hint comes from a fixed count of characters instead of the longest entry, and the
    // layout is told to disregard even that.
    explicit ElidingComboBox(QWidget* parent) : QComboBox(parent)
    {
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(12);
        // Ignored lets the layout make the list narrower than its hint; the height stays fixed.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The tip follows the signal, so it is set when the shown text first changes, not at
        // construction.
        connect(this, &QComboBox::currentTextChanged, this,
                [this](const QString& text) { setToolTip(text); });
    }

protected:
    // Draws the frame and the label separately so that only the label's text can be shortened. The
    // cut is made in the style option, a local copy, so currentText() still returns the whole
    // entry.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The style is asked for the text field alone, because the arrow button takes part of the
        // widget's width.
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Returns the pointer it was given, with its own type, so that a control can be created, numbered
// and added to a layout in one expression.
template <class T> T* Numbered(T* widget, int id)
{
    SetControlId(widget, id);
    return widget;
}

// The parent owns the bar, and the bar in turn owns the controls created with it as their parent.
QWidget* MakeBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    return bar;
}

// Constructing the layout with the bar installs it there, so a bar can go through this only once.
QVBoxLayout* BarLayout(QWidget* bar)
{
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    return layout;
}

// A short number field with its up-down beside it.
QHBoxLayout* SpinRow(QWidget* bar, const char* label, int editId, int spinId)
{
    // The row has no parent yet. The caller must hand it to addLayout, which takes ownership.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // A null label leaves the caption out; the altitude row uses this because its caption is a
    // separate numbered label above it.
    if (label) {
        auto* text = new QLabel(QString::fromLatin1(label), bar);
        // Measuring one common text gives short captions such as "Top" and "Width" the same
        // minimum width, so the fields below each other line up.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("Height ")));
        row->addWidget(text);
    }
    auto* edit = Numbered(new QLineEdit(bar), editId);
    // Wide enough for a sign, four digits and two decimals in the current font, plus 12 pixels for
    // the frame and margins.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-8888.88")) + 12);
    // The up-down is given the edit it belongs to, so the edit must be created first.
    auto* spin = Numbered(new platform::UpDown(bar, edit), spinId);
    row->addWidget(edit);
    row->addWidget(spin);
    // The stretch takes the spare width and keeps the field and its up-down together at the left.
    row->addStretch(1);
    return row;
}

// Sets only the stepping: one tick for each position, and a page step of one so that a click in
// the groove moves a single position. Range and position follow in SetupSlider.
platform::Trackbar* Slider(QWidget* bar, int id)
{
    auto* slider = Numbered(new platform::Trackbar(Qt::Horizontal, bar), id);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setPageStep(1);
    return slider;
}

QCheckBox* Check(QWidget* bar, int id, const char* text)
{
    return Numbered(new QCheckBox(QString::fromLatin1(text), bar), id);
}

// Four check boxes in two rows of two.
QGridLayout* CheckGrid(QWidget* bar, const std::array<std::pair<int, const char*>, 4>& boxes)
{
    // Fills row by row: box 1 goes to row 0, column 1, and box 2 to row 1, column 0.
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        grid->addWidget(Check(bar, boxes[i].first, boxes[i].second), static_cast<int>(i / 2),
                        static_cast<int>(i % 2));
    return grid;
}

// A three-state box that cycles as the design's does: clear, ticked, then the
// third state. Qt's own order puts the third state between clear and ticked.
class ThreeStateBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt calls this when the user toggles the box; setCheckState from code does not pass through
    // it. The cycle follows the stored values 0, 1, 2 and back to 0, as CheckStateValue numbers
    // them.
    void nextCheckState() override
    {
        switch (checkState()) {
        case Qt::Unchecked:
            setCheckState(Qt::Checked);
            break;
        case Qt::Checked:
            setCheckState(Qt::PartiallyChecked);
            break;
        default:
            setCheckState(Qt::Unchecked);
            break;
        }
    }
};

// --- Pictures ---

void DrawGround(QPainter& p)
{
    // Uses whatever pen the painter holds at the time, so the caller's pen decides colour and
    // width.
    p.drawLine(QPointF(3, 26.5), QPointF(29, 26.5));
}

// Draws one picture on a transparent 32 by 32 canvas, whose coordinates the cases use directly. An
// unknown id gives a null pixmap. As with any QPixmap, the GUI application object must exist
// before this is called.
QPixmap DrawIcon(int iconId)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    const QColor earth(150, 110, 60);
    const QColor fill(110, 160, 80);
    // The default outline for the pictures; a case that needs another pen sets its own.
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    switch (iconId) {
    case 133: { // level view: a horizon under a spirit level's bubble
        p.setPen(QPen(QColor(60, 110, 200), 2.0));
        p.drawLine(QPointF(3, 20), QPointF(29, 20));
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(255, 240, 120));
        p.drawRoundedRect(QRectF(6, 6, 20, 8), 4, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 10), 2.5, 2.5);
        break;
    }
    case 140: { // raise: an arrow up over the ground
        p.setBrush(earth);
        p.drawRect(QRectF(4, 22, 24, 5));
        p.setBrush(ink);
        QPainterPath arrow;
        arrow.moveTo(16, 3);
        arrow.lineTo(24, 12);
        arrow.lineTo(19, 12);
        arrow.lineTo(19, 19);
        arrow.lineTo(13, 19);
        arrow.lineTo(13, 12);
        arrow.lineTo(8, 12);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    case 141: { // hill: a bell curve
        QPainterPath hill;
        hill.moveTo(3, 26);
        // The two curves mirror each other about x = 16. Control points level with the foot (26)
        // and the summit (5) make the outline run flat at both.
        hill.cubicTo(11, 26, 11, 5, 16, 5);
        hill.cubicTo(21, 5, 21, 26, 29, 26);
        hill.closeSubpath();
        p.setBrush(fill);
        p.drawPath(hill);
        break;
    }
    case 142: { // slope: a ramp
        QPolygonF ramp{QPointF(3, 26), QPointF(29, 26), QPointF(29, 7)};
        p.setBrush(fill);
        p.drawPolygon(ramp);
        break;
    }
    case 143: { // mound: a dome
        QPainterPath mound;
        mound.moveTo(4, 26);
        // The ellipse spans y 10 to 42, so its centre lies on the ground at y = 26. Starting at
        // 180 degrees and sweeping by -180 goes over the top, from (4, 26) to (28, 26), and leaves
        // only the upper half.
        mound.arcTo(QRectF(4, 10, 24, 32), 180, -180);
        mound.closeSubpath();
        p.setBrush(fill);
        p.drawPath(mound);
        break;
    }
    case 149: { // bumps: three small hills
        QPainterPath bumps;
        bumps.moveTo(3, 26);
        // The width of 26 is split into three equal hills starting at about x = 3, 11.67 and
        // 20.33. Each rises to y = 14 at its middle and ends where the next begins, the last at
        // 29.
        for (int i = 0; i < 3; ++i) {
            const double x = 3 + i * 26.0 / 3;
            bumps.cubicTo(x + 2, 26, x + 2, 14, x + 26.0 / 6, 14);
            bumps.cubicTo(x + 26.0 / 3 - 2, 14, x + 26.0 / 3 - 2, 26, x + 26.0 / 3, 26);
        }
        bumps.closeSubpath();
        p.setBrush(fill);
        p.drawPath(bumps);
        break;
    }
    case 150: { // smooth: a gentle wave
        QPainterPath wave;
        wave.moveTo(3, 18);
        wave.cubicTo(9, 10, 12, 10, 16, 16);
        wave.cubicTo(20, 22, 23, 22, 29, 14);
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        DrawGround(p);
        break;
    }
    case 151: { // plane: a flat slab
        QPolygonF slab{QPointF(3, 22), QPointF(11, 12), QPointF(29, 12), QPointF(21, 22)};
        p.setBrush(fill);
        p.drawPolygon(slab);
        DrawGround(p);
        break;
    }
    case 152: { // single point: a pin on one grid point
        p.setPen(QPen(QColor(150, 150, 150), 1.0));
        // Grid lines lie at 4, 12, 20 and 28 both ways, so the pin at (20, 20) sits exactly on a
        // crossing.
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(4 + i * 8, 4), QPointF(4 + i * 8, 28));
            p.drawLine(QPointF(4, 4 + i * 8), QPointF(28, 4 + i * 8));
        }
        p.setPen(QPen(ink, 2.0));
        p.drawLine(QPointF(20, 20), QPointF(20, 6));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QPointF(20, 20), 3.5, 3.5);
        break;
    }
    default:
        // BarIcon recognises this null pixmap and returns an empty icon.
        return {};
    }
    return pixmap;
}

// Goes through setText, which emits textChanged but not textEdited; a handler on textChanged
// therefore runs during setup as well.
void SetEditNumber(QLineEdit* edit, int value)
{
    if (edit)
        edit->setText(QString::number(value));
}

// Sets the limits only; the number shown is written separately.
void SetupSpin(QWidget* bar, int spinId, int lower, int upper)
{
    if (auto* spin = Control<platform::UpDown>(bar, spinId))
        spin->SetRange(lower, upper);
}

void SetupSlider(QWidget* bar, int id, int minimum, int maximum, int position)
{
    if (auto* slider = Control<platform::Trackbar>(bar, id)) {
        // The range goes in first because a slider clamps a new value to the range in force at
        // that moment.
        slider->setRange(minimum, maximum);
        slider->setValue(position);
    }
}

// Looks the control up as QAbstractButton, so it serves check boxes, radio buttons and tool
// buttons alike. Setting it emits toggled when the state changes, but not clicked.
void SetChecked(QWidget* bar, int id, bool checked)
{
    if (auto* button = Control<QAbstractButton>(bar, id))
        button->setChecked(checked);
}

void SetEnabled(QWidget* bar, int id, bool enabled)
{
    if (auto* widget = Control<QWidget>(bar, id))
        widget->setEnabled(enabled);
}

} // namespace

// Draws the picture afresh on each call; nothing is cached.
QIcon BarIcon(int iconId)
{
    QPixmap pixmap = DrawIcon(iconId);
    if (pixmap.isNull())
        return {};
    return QIcon(pixmap);
}

const char* TerrainToolPrompt(int tool)
{
    // Tested while the number is still signed: -1 cast to size_t would become a huge index.
    if (tool < 0 || tool >= kTerrainToolCount)
        return "";
    return kTerrainToolPrompts[static_cast<std::size_t>(tool)];
}

// The presence of a validator is the on/off state, so repeating either call changes nothing. The
// pattern accepts an empty field and refuses a minus or a decimal point. It governs what the user
// types; setText does not consult it.
void SetDigitsOnly(QLineEdit* edit, bool on)
{
    if (!edit)
        return;
    if (on) {
        if (!edit->validator())
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    } else if (const QValidator* validator = edit->validator()) {
        // Detached before it is deleted, so the edit does not hold a pointer to a destroyed
        // object. The edit is its parent and would otherwise keep it until its own end.
        edit->setValidator(nullptr);
        delete validator;
    }
}

// Values other than 1 and 2, such as -1 or 7, give a clear box.
Qt::CheckState CheckStateFromValue(int value)
{
    switch (value) {
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// The inverse of CheckStateFromValue. A plain cast would not do, since Qt numbers the partial
// state 1 and the checked state 2, the other way round from the stored values.
int CheckStateValue(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// --- Builders ---

QWidget* BuildViewControlsBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    // Only as tall as its controls: the room the dock has left goes to the
    // edit bar below, never into a band between the two.
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QVBoxLayout* layout = BarLayout(bar);

    // The overview map: the view draws the world's picture into it.
    auto* map = Numbered(new QLabel(bar), 1000);
    map->setFixedSize(128, 128);
    map->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    map->setAlignment(Qt::AlignCenter);
    layout->addWidget(map, 0, Qt::AlignHCenter);

    // The two captions with values are numbered because ApplyInitialBarState rewrites them; these
    // texts only stand until then.
    layout->addWidget(Numbered(new QLabel(QStringLiteral("Gamma 1.0"), bar), 1002));
    layout->addWidget(Slider(bar, 1001));
    layout->addWidget(Numbered(new QLabel(QStringLiteral("Grid size 64"), bar), 1005));
    layout->addWidget(Slider(bar, 1006));

    // No button group is needed: radio buttons with the same parent exclude each other by default.
    layout->addWidget(Numbered(new QRadioButton(QStringLiteral("Grid size slider"), bar), 1668));
    layout->addWidget(Numbered(new QRadioButton(QStringLiteral("256 x 256"), bar), 1669));
    layout->addWidget(Numbered(new QRadioButton(QStringLiteral("Whole world"), bar), 1670));

    auto* row = new QHBoxLayout;
    auto* level = Numbered(new QPushButton(QStringLiteral("Level View"), bar), 1007);
    level->setIcon(BarIcon(133));
    level->setIconSize(QSize(24, 24));
    row->addWidget(level);
    auto* wire = Numbered(new ThreeStateBox(QStringLiteral("Wire Frame"), bar), 1026);
    wire->setTristate(true);
    row->addWidget(wire);
    row->addStretch(1);
    layout->addLayout(row);

    layout->addLayout(CheckGrid(bar, {{{1384, "Detail Strength"},
                                       {1570, "Water Strength"},
                                       {1568, "Veg. Mask Wash"},
                                       {1569, "Veg. Aids"}}}));
    layout->addStretch(1);
    return bar;
}

QWidget* BuildTerrainToolsBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    QVBoxLayout* layout = BarLayout(bar);

    // The eight tools behave as one set of radio buttons.
    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    // Unlike radio buttons, tool buttons do not exclude each other on their own, so the group does
    // it. Its ids are the plain tool numbers 0 to 7, not the control ids.
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    for (int tool = 0; tool < kTerrainToolCount; ++tool) {
        // The tools take ids 1100 to 1107. The width field is 1108, so a ninth tool would collide
        // with it.
        auto* button = Numbered(new QToolButton(bar), 1100 + tool);
        button->setCheckable(true);
        button->setIcon(BarIcon(kTerrainToolIcons[static_cast<std::size_t>(tool)]));
        button->setIconSize(QSize(24, 24));
        const QString prompt = QString::fromLatin1(TerrainToolPrompt(tool));
        // Tool 5, for example, gets the status text "Smooth area of terrain" and the tip "Smooth".
        button->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
        button->setToolTip(prompt.section(QLatin1Char('\n'), 1));
        group->addButton(button, tool);
        tools->addWidget(button, tool / 4, tool % 4);
    }
    auto* toolsRow = new QHBoxLayout;
    toolsRow->addLayout(tools);
    toolsRow->addStretch(1);
    layout->addLayout(toolsRow);

    layout->addLayout(SpinRow(bar, "Width", 1108, 1109));
    layout->addLayout(SpinRow(bar, "Height", 1110, 1111));

    layout->addWidget(new QLabel(QStringLiteral("Orientation"), bar));
    layout->addWidget(Slider(bar, 1112));
    layout->addWidget(new QLabel(QStringLiteral("Curvature"), bar));
    layout->addWidget(Slider(bar, 1113));

    layout->addWidget(Numbered(new QLabel(QStringLiteral("Altitude in steps"), bar), 1680));
    layout->addLayout(SpinRow(bar, nullptr, 1114, 1115));
    // SpinRow returns only the layout, so the edit it made is fetched by its id.
    if (auto* altitude = Control<QLineEdit>(bar, 1114))
        altitude->setToolTip(QString::fromStdString(AltitudeFieldTip(false)));
    layout->addStretch(1);
    return bar;
}

QWidget* BuildTextureToolsBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    QVBoxLayout* layout = BarLayout(bar);
    layout->addWidget(Check(bar, 1121, "Paint Mode"));
    // Here the two edits are 1117 and 1118 and their up-downs 1119 and 1120, whereas the terrain
    // bar numbers each edit and its up-down consecutively.
    layout->addLayout(SpinRow(bar, "Width", 1117, 1119));
    layout->addLayout(SpinRow(bar, "Height", 1118, 1120));
    layout->addStretch(1);
    return bar;
}

QWidget* BuildCourseToolsBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    QVBoxLayout* layout = BarLayout(bar);
    auto* radios = new QGridLayout;
    const std::array<const char*, 5> labels{"Main (0)", "1", "2", "3", "4"};
    for (int course = 0; course < 5; ++course) {
        auto* radio =
            Numbered(new QRadioButton(QString::fromLatin1(labels[static_cast<std::size_t>(course)]), bar),
                     kCourseRadioFirst + course);
        // The main course takes row 0 across all four columns; the others share row 1, so course 3
        // lands in column 2.
        radios->addWidget(radio, course == 0 ? 0 : 1, course == 0 ? 0 : course - 1, 1, course == 0 ? 4 : 1);
    }
    layout->addLayout(radios);
    layout->addWidget(Check(bar, 1086, "Always show main"));
    auto* row = new QHBoxLayout;
    row->addWidget(Numbered(new QLabel(QStringLiteral("Lead-in, then:"), bar), 1651));
    auto* leadIn = Numbered(new QComboBox(bar), 1652);
    leadIn->setEditable(false);
    row->addWidget(leadIn, 1);
    layout->addLayout(row);
    layout->addStretch(1);
    return bar;
}

QWidget* BuildGroundboxToolsBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    QVBoxLayout* layout = BarLayout(bar);
    layout->addLayout(SpinRow(bar, "Top", 1171, 1172));
    layout->addLayout(SpinRow(bar, "Bottom", 1173, 1174));
    // A classic track's heights are whole steps.
    SetDigitsOnly(Control<QLineEdit>(bar, 1171), true);
    SetDigitsOnly(Control<QLineEdit>(bar, 1173), true);
    layout->addLayout(CheckGrid(bar, {{{1175, "Paint Face"},
                                       {1238, "Paint Sides"},
                                       {1239, "Paint Top/Bottom"},
                                       {1240, "Paint All Faces"}}}));
    layout->addStretch(1);
    return bar;
}

QWidget* BuildRozozBar(QWidget* parent)
{
    QWidget* bar = MakeBar(parent);
    QVBoxLayout* layout = BarLayout(bar);
    layout->addWidget(new QLabel(QStringLiteral("Paint with:"), bar));
    auto* sets = Numbered(new ElidingComboBox(bar), 1701);
    sets->setEditable(false);
    layout->addWidget(sets);
    layout->addWidget(Check(bar, 1702, "Show painted area"));
    // Laid out by hand instead of with SpinRow, whose caption carries no id and whose field is
    // wider than the four digits needed here.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(Numbered(new QLabel(QStringLiteral("Width"), bar), 1703));
    auto* width = Numbered(new QLineEdit(bar), 1704);
    width->setFixedWidth(width->fontMetrics().horizontalAdvance(QStringLiteral("8888")) + 12);
    row->addWidget(width);
    row->addWidget(Numbered(new platform::UpDown(bar, width), 1705));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return bar;
}

// --- Starting state ---

void ApplyInitialBarState(const DialogBarContents& bars, const ProgramSettings& settings)
{
    // The entries are used by position: 0 wire frame, 1 terrain tool, 2 orientation, 3 curvature,
    // 6 and 7 terrain brush width and height, 8 paint mode, 9 and 10 texture width and height.
    const auto& edit = settings.edit;

    if (QWidget* bar = bars.viewControls) {
        // Slider and caption are both fed from this one position, so they agree.
        const int gamma = GammaSliderPosition(settings.gamma);
        SetupSlider(bar, 1001, 5, 20, gamma);
        if (auto* label = Control<QLabel>(bar, 1002))
            label->setText(QString::fromStdString(GammaLabel(gamma)));
        // One slider position stands for 8 units of grid size: position 8 reads as 64, and the
        // limits 2 and 32 as 16 and 256. The caption is worked out from the position, not from the
        // stored size.
        const int grid = GridSliderPosition(settings.gridSize);
        SetupSlider(bar, 1006, 2, 32, grid);
        if (auto* label = Control<QLabel>(bar, 1005))
            label->setText(QString::fromStdString(GridSizeLabel(grid * 8)));
        SetChecked(bar, 1384, settings.showDetailStrength != 0);
        SetChecked(bar, 1570, settings.showWaterStrength != 0);
        SetChecked(bar, 1568, settings.vegetationMaskWash != 0);
        SetChecked(bar, 1569, settings.vegetationAids != 0);
        // Needs setCheckState, since setChecked cannot express the third state.
        if (auto* wire = Control<QCheckBox>(bar, 1026))
            wire->setCheckState(CheckStateFromValue(edit[0]));
    }

    if (QWidget* bar = bars.terrainTools) {
        // The tool number serves as an id offset: tool 3 checks button 1103, and the exclusive
        // group releases the one checked before. It also decides whether the brush fields are
        // enabled and which altitude text is shown.
        const int tool = TerrainToolFromSetting(edit[1]);
        SetChecked(bar, 1100 + tool, true);
        SetupSpin(bar, 1109, 1, 25);
        SetupSpin(bar, 1111, 1, 25);
        SetEditNumber(Control<QLineEdit>(bar, 1108), edit[6]);
        SetEditNumber(Control<QLineEdit>(bar, 1110), edit[7]);
        // Single-point edits have no brush.
        for (int id = 1108; id <= 1111; ++id)
            SetEnabled(bar, id, TerrainToolUsesBrush(tool));
        SetupSpin(bar, 1115, -255, 255);
        if (auto* altitude = Control<QLineEdit>(bar, 1114))
            altitude->setText(QString::fromStdString(InitialAltitudeText(tool)));
        SetupSlider(bar, 1112, 0, 7, edit[2]);
        SetupSlider(bar, 1113, 0, 6, edit[3]);
    }

    if (QWidget* bar = bars.textureTools) {
        // Paint mode gates both size fields and their up-downs. With it off they are disabled but
        // still show the stored sizes.
        const bool paintMode = edit[8] != 0;
        SetChecked(bar, 1121, paintMode);
        SetupSpin(bar, 1119, 1, 32);
        SetupSpin(bar, 1120, 1, 32);
        SetEditNumber(Control<QLineEdit>(bar, 1117), edit[9]);
        SetEditNumber(Control<QLineEdit>(bar, 1118), edit[10]);
        for (int id : {1117, 1119, 1118, 1120})
            SetEnabled(bar, id, paintMode);
    }

    if (QWidget* bar = bars.courseTools) {
        SetChecked(bar, kCourseRadioFirst, true);
        SetChecked(bar, 1086, true);
        if (auto* leadIn = Control<QComboBox>(bar, 1652)) {
            // Emptied first so that a second call does not list the lanes twice. Adding to an
            // empty list makes Qt select the first entry, which is why the index is then set to
            // -1.
            leadIn->clear();
            leadIn->addItems({QStringLiteral("None"), QStringLiteral("Lane 1"), QStringLiteral("Lane 2")});
            leadIn->setCurrentIndex(-1); // the course's lead-in is chosen when the frame refreshes the bar
        }
    }

    if (QWidget* bar = bars.groundboxTools) {
        // The two ranges are shifted by one step, which leaves room for the top to lie above the
        // bottom at either limit: a bottom of 254 still allows 255, and a top of 1 still allows 0.
        if (auto* top = Control<platform::UpDown>(bar, 1172)) {
            top->SetRange(1, 255);
            top->SetPos(128);
        }
        if (auto* bottom = Control<platform::UpDown>(bar, 1174)) {
            bottom->SetRange(0, 254);
            bottom->SetPos(64);
        }
    }

    if (QWidget* bar = bars.rozoz) {
        SetChecked(bar, 1702, settings.showPaintedArea != 0);
        // The range is set before the position, as for the ground box fields.
        if (auto* width = Control<platform::UpDown>(bar, 1705)) {
            width->SetRange(1, 16);
            width->SetPos(settings.paintWidth);
        }
        SetEditNumber(Control<QLineEdit>(bar, 1704), settings.paintWidth);
    }
}
