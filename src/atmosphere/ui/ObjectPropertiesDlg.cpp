/*
 * Runs the non-modal window that edits one track object on behalf of the view. Create fills the
 * controls from the object; after that, edits to position, height, angles and box size go through
 * ReadControls and LiveApply straight into the object, while the other fields wait in members
 * until the view takes them after ApplyEdits. LoadFromObject keeps the raw values so that
 * RevertLiveEdits can put them back. The flags loading, initialised and closing decide whether a
 * change counts as an edit, so code that writes controls raises loading first and restores it
 * before calling LiveApply. The last part loads cab and base models for a Top-Crush into the track
 * and binds them to the object.
 */
#include "atmosphere/ui/ObjectPropertiesDlg.h"

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "art/ModelsWindowRules.h"
#include "atmosphere/ui/FogPropertiesDlg.h"
#include "atmosphere/ui/GroupPropertiesDlg.h"
#include "atmosphere/ui/LightPropertiesDlg.h"
#include "atmosphere/ui/SoundPicker.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/Keys.h"
#include "platform/ui/UiPrompts.h"
#include "track/ObjectEdit.h"
#include "track/ObjectModels.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"
#include "track/Units.h"
#include "view/OrmelView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// These ids find the controls through platform::Control and are the keys of layoutAtCreation, so
// no two controls may share one. The three level ids must stay consecutive and in this order,
// because kOpLevelSparse + i is used as the button for level i.
enum : int
{
    kOpMass = 1050,
    kOpMassSpin = 1051,
    kOpX = 1057,
    kOpY = 1058,
    kOpModelName = 1060,
    kOpOrientation = 1061,
    kOpPitch = 1062,
    kOpContinuous = 1063,
    kOpImpact = 1064,
    kOpTilt = 1065,
    kOpSequence = 1066,
    kOpSequenceLabel = 1068,
    kOpAboveSpin = 1070,
    kOpStockContinuous = 1091,
    kOpBrowseContinuous = 1092,
    kOpStockImpact = 1093,
    kOpBrowseImpact = 1094,
    kOpVx = 1134,
    kOpVy = 1135,
    kOpVxLabel = 1136,
    kOpVyLabel = 1137,
    kOpType = 1156,
    kOpModelLabel = 1157,
    kOpSizeLabel = 1158,
    kOpWidth = 1159,
    kOpHeightBox = 1160,
    kOpLengthBox = 1161,
    kOpTimes1 = 1162,
    kOpTimes2 = 1163,
    kOpOrientationSpin = 1164,
    kOpXSpin = 1165,
    kOpLevelSparse = 1166,
    kOpLevelNormal = 1167,
    kOpLevelComplex = 1168,
    kOpYSpin = 1169,
    kOpAbove = 1283,
    kOpCabX = 1291,
    kOpCabY = 1292,
    kOpCabZ = 1293,
    kOpCabLabel = 1294,
    kOpCabModel = 1295,
    kOpReset = 1297,
    kOpLight = 1322,
    kOpCabBrowse = 1340,
    kOpPitchSpin = 1360,
    kOpTiltSpin = 1361,
    kOpYLabel = 1364,
    kOpSettingsGroup = 1365,
    kOpSoundsGroup = 1366,
    kOpLevelGroup = 1367,
    kOpContinuousLabel = 1369,
    kOpImpactLabel = 1370,
    kOpFog = 1425,
    kOpSplitLabel = 1604,
    kOpSplit = 1605,
    kOpLaneLabel = 1606,
    kOpLane = 1607,
    kOpRoleLabel = 1608,
    kOpRole = 1609,
    kOpApply = 1650,
    kOpMainRoute = 1655,
};

// The fields whose edits move the object at once.
constexpr int kOpLiveFields[] = {kOpX,    kOpY,     kOpAbove,     kOpOrientation, kOpPitch,
                                 kOpTilt, kOpWidth, kOpLengthBox, kOpHeightBox};

// Keeps the main window disabled while a box or file dialog of this window is up.
class MainWindowDisabled
{
public:
    // A frame that is null or already disabled is stored as null, so the destructor leaves it
    // alone. With nested guards the inner one then does nothing, and the frame comes back only
    // when the outer one ends.
    explicit MainWindowDisabled(QWidget* frame) : frame_(frame && frame->isEnabled() ? frame : nullptr)
    {
        if (frame_)
            frame_->setEnabled(false);
    }
    ~MainWindowDisabled()
    {
        if (frame_)
            frame_->setEnabled(true);
    }
    // A copy would enable the frame when it ended, while the first guard still needs it disabled.
    MainWindowDisabled(const MainWindowDisabled&) = delete;
    MainWindowDisabled& operator=(const MainWindowDisabled&) = delete;

private:
    // The frame this guard disabled itself, or null when it has nothing to undo. Not owned.
    QWidget* frame_;
};

// The above-ground value as far as its spin goes.
constexpr double kTypedAboveGroundLimit = 30000.0;

// Added to a refusal when the view closes the window: the edits go with it.
constexpr const char* kEditCancelled = "\n\nThe edit to this object is being cancelled.";

// A shown X or Y whose whole half-feet fit the object's position (below 0 is taken as 0).
bool TypedPositionFits(double shown, bool feetMode)
{
    // The test is made on the converted value, not the shown one. In feet mode 1073741823 gives
    // 2147483646 half-feet and fits, while 1073741824 gives 2147483648 and does not.
    return std::isfinite(shown) && PositionFromDisplay(shown, feetMode) <= 2147483647.0;
}

// Tells OnFieldEdited whether an edit goes on to LiveApply or just waits as pending. Mass,
// sequence, velocities and cab offset are not in the list, so they reach the object no earlier
// than Apply or OK.
bool IsLiveField(int id)
{
    return std::find(std::begin(kOpLiveFields), std::end(kOpLiveFields), id) != std::end(kOpLiveFields);
}

// The format must take exactly one double. A result longer than 63 characters is cut there and
// still ends in a null.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Six significant digits with no trailing zeros: 90.0 gives "90" and 359.98765 gives "359.988".
// What is shown can thus be rounded, which is one reason the exact values are kept apart from the
// text.
std::string Shortest(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", 6, value);
    return text;
}

// Cuts at the last dot, so "A.B.WAV" gives "A.B". A name with no dot comes back whole.
std::string WithoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The parent owns the new edit, as with the label and button helpers below. A read-only edit can
// still be filled by SetText.
QLineEdit* OpEdit(QWidget* parent, int id, bool readOnly = false)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    edit->setReadOnly(readOnly);
    edit->setMinimumWidth(60);
    return edit;
}

// An id of 0 leaves the label without one, and such a control keeps its first place when LayOut
// moves the others.
QLabel* OpLabel(QWidget* parent, int id, const char* text)
{
    auto* label = new QLabel(text, parent);
    if (id)
        platform::SetControlId(label, id);
    return label;
}

QPushButton* OpButton(QWidget* parent, int id, const char* text)
{
    auto* button = new QPushButton(text, parent);
    platform::SetControlId(button, id);
    return button;
}

} // namespace

// The width and height values are written with their base class name because QWidget has functions
// of the same names, which would make the plain names ambiguous. A level of -1 means that no level
// button is checked.
CObjectPropertiesDlg::CObjectPropertiesDlg() : QDialog(nullptr)
{
    setObjectName("158");
    setWindowTitle("Object Properties");
    ObjectPropertiesValues::width = 64;
    length = 64;
    ObjectPropertiesValues::height = 20;
    level = -1;
    BuildControls();
}

CObjectPropertiesDlg::~CObjectPropertiesDlg() = default;

// Creates the controls, connects them and ends with RecordLayout, which needs all of them in
// place. The group boxes are siblings of the controls drawn inside them, not their parents; they
// are created first so that later siblings lie on top. Every control thereby stays a direct child
// of the dialog, as RecordLayout expects.
void CObjectPropertiesDlg::BuildControls()
{
    auto* settings = new QGroupBox("Settings", this);
    platform::SetControlId(settings, kOpSettingsGroup);
    auto* sounds = new QGroupBox("Sounds", this);
    platform::SetControlId(sounds, kOpSoundsGroup);
    auto* levelGroup = new QGroupBox("Level", this);
    platform::SetControlId(levelGroup, kOpLevelGroup);

    auto* type = new QComboBox(this);
    platform::SetControlId(type, kOpType);
    for (const std::string& name : LoadObjectTypeNames())
        type->addItem(platform::ToQString(name));

    // Every arrow pair reports to OnSpin with its own id, which finds the field to change from
    // that id. The buddy argument is not used for this, so a new arrow pair also needs a case in
    // OnSpin.
    auto spin = [this](int id, QLineEdit* buddy) {
        auto* upDown = new platform::UpDown(this, nullptr);
        platform::SetControlId(upDown, id);
        (void)buddy;
        upDown->SetDeltaHandler([this, id](int, int delta) {
            OnSpin(id, delta);
            return false; // the handler writes the value itself
        });
        return upDown;
    };

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    int row = 0;
    grid->addWidget(new QLabel("Type", this), row, 0);
    grid->addWidget(type, row++, 1, 1, 5);

    // Model name and the size row share one line: one of them shows.
    grid->addWidget(OpLabel(this, kOpModelLabel, "Model"), row, 0);
    grid->addWidget(OpEdit(this, kOpModelName, true), row, 1, 1, 5);
    grid->addWidget(OpLabel(this, kOpSizeLabel, "Size"), row, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(OpEdit(this, kOpWidth), 1);
    sizeRow->addWidget(OpLabel(this, kOpTimes1, "x"));
    sizeRow->addWidget(OpEdit(this, kOpLengthBox), 1);
    sizeRow->addWidget(OpLabel(this, kOpTimes2, "x"));
    sizeRow->addWidget(OpEdit(this, kOpHeightBox), 1);
    grid->addLayout(sizeRow, row++, 1, 1, 5);

    QLineEdit* x = OpEdit(this, kOpX);
    QLineEdit* y = OpEdit(this, kOpY);
    grid->addWidget(new QLabel("X", this), row, 0);
    grid->addWidget(x, row, 1);
    grid->addWidget(spin(kOpXSpin, x), row, 2);
    grid->addWidget(OpLabel(this, kOpYLabel, "Y"), row, 3);
    grid->addWidget(y, row, 4);
    grid->addWidget(spin(kOpYSpin, y), row++, 5);

    QLineEdit* mass = OpEdit(this, kOpMass);
    grid->addWidget(new QLabel("Mass (Lbs)", this), row, 0);
    grid->addWidget(mass, row, 1, 1, 4);
    platform::UpDown* massSpin = spin(kOpMassSpin, mass);
    // The bounds are given in reverse, and OnSpin subtracts ten times the delta from the mass. The
    // two belong together: turning round just one of them would make the arrows run the wrong way.
    massSpin->SetRange(100, 0);
    grid->addWidget(massSpin, row++, 5);

    QLineEdit* above = OpEdit(this, kOpAbove);
    grid->addWidget(new QLabel("Above ground", this), row, 0);
    grid->addWidget(above, row, 1, 1, 4);
    platform::UpDown* aboveSpin = spin(kOpAboveSpin, above);
    aboveSpin->SetRange(-30000, 30000);
    // OnSpin multiplies the delta by 0.1 for this field, so a delta of 1 moves the height by 0.1
    // and a delta of 100 by 10.
    aboveSpin->SetAccel({{0, 1}, {1, 10}, {4, 100}});
    grid->addWidget(aboveSpin, row++, 5);

    QLineEdit* orientation = OpEdit(this, kOpOrientation);
    grid->addWidget(new QLabel("Orientation\u00b0", this), row, 0);
    grid->addWidget(orientation, row, 1, 1, 4);
    grid->addWidget(spin(kOpOrientationSpin, orientation), row++, 5);

    QLineEdit* pitch = OpEdit(this, kOpPitch);
    QLineEdit* tilt = OpEdit(this, kOpTilt);
    grid->addWidget(new QLabel("Pitch / Tilt", this), row, 0);
    grid->addWidget(pitch, row, 1);
    grid->addWidget(spin(kOpPitchSpin, pitch), row, 2);
    grid->addWidget(tilt, row, 4);
    grid->addWidget(spin(kOpTiltSpin, tilt), row++, 5);
    // Runs after all three angle arrows exist, since it looks them up by id. The range is that of
    // the arrows; a typed angle is not held to it.
    for (int id : {kOpOrientationSpin, kOpPitchSpin, kOpTiltSpin})
        platform::Control<platform::UpDown>(this, id)->SetRange(0, 359);

    grid->addWidget(OpLabel(this, kOpVxLabel, "vx"), row, 0);
    grid->addWidget(OpEdit(this, kOpVx), row, 1);
    grid->addWidget(OpLabel(this, kOpVyLabel, "vy"), row, 3);
    grid->addWidget(OpEdit(this, kOpVy), row++, 4);

    // Level and sounds.
    grid->addWidget(sounds, row, 0, 4, 3);
    // Both group boxes span four rows starting here: a title row, two rows of controls and a
    // bottom margin. The row counter therefore moves on once before the first controls and once
    // more after the last ones.
    grid->addWidget(levelGroup, row, 3, 4, 3);
    // Room for the group titles above the rows and for the frames below them.
    grid->setRowMinimumHeight(row, 20);
    grid->setRowMinimumHeight(row + 3, 10);
    row++;
    grid->addWidget(OpLabel(this, kOpContinuousLabel, "Cont."), row, 0);
    auto* contRow = new QHBoxLayout;
    contRow->addWidget(OpEdit(this, kOpContinuous, true), 1);
    contRow->addWidget(OpButton(this, kOpStockContinuous, "#"));
    contRow->addWidget(OpButton(this, kOpBrowseContinuous, "..."));
    grid->addLayout(contRow, row, 1, 1, 2);
    grid->addWidget(new QRadioButton("Sparse", this), row, 4);
    row++;
    grid->addWidget(OpLabel(this, kOpImpactLabel, "Impact"), row, 0);
    auto* impactRow = new QHBoxLayout;
    impactRow->addWidget(OpEdit(this, kOpImpact, true), 1);
    impactRow->addWidget(OpButton(this, kOpStockImpact, "#"));
    impactRow->addWidget(OpButton(this, kOpBrowseImpact, "..."));
    grid->addLayout(impactRow, row, 1, 1, 2);
    auto* normal = new QRadioButton("Normal", this);
    auto* complex = new QRadioButton("Complex", this);
    auto* levels = new QVBoxLayout;
    levels->addWidget(normal);
    levels->addWidget(complex);
    grid->addLayout(levels, row++, 4);
    row++;
    // findChildren returns the buttons in the order they were created: Sparse, Normal, Complex.
    // They get 1166, 1167 and 1168 in turn, so creating them in another order, or adding a radio
    // button elsewhere in this dialog, would shift the ids.
    int levelId = kOpLevelSparse;
    for (QRadioButton* radio : findChildren<QRadioButton*>())
        platform::SetControlId(radio, levelId++);

    grid->addWidget(OpLabel(this, kOpSequenceLabel, "Sequence"), row, 0);
    grid->addWidget(OpEdit(this, kOpSequence), row, 1);
    grid->addWidget(OpButton(this, kOpLight, "Light..."), row, 3);
    grid->addWidget(OpButton(this, kOpFog, "Fog..."), row++, 4);

    grid->addWidget(OpLabel(this, kOpSplitLabel, "Split"), row, 0);
    auto* split = new QComboBox(this);
    platform::SetControlId(split, kOpSplit);
    grid->addWidget(split, row, 1);
    grid->addWidget(OpLabel(this, kOpLaneLabel, "Lane"), row, 3);
    auto* lane = new QComboBox(this);
    platform::SetControlId(lane, kOpLane);
    // Item 0 stands for lane 1 and item 1 for lane 2; LoadFromObject makes the same conversion.
    lane->addItems({"1", "2"});
    grid->addWidget(lane, row++, 4);
    grid->addWidget(OpLabel(this, kOpRoleLabel, "Role"), row, 0);
    grid->addWidget(OpLabel(this, kOpRole, ""), row++, 1, 1, 5);
    auto* mainRouteBox = new QCheckBox("Main route (AI follows this one)", this);
    platform::SetControlId(mainRouteBox, kOpMainRoute);
    grid->addWidget(mainRouteBox, row++, 0, 1, 6);

    grid->addWidget(OpLabel(this, kOpCabLabel, "Cab offset"), row, 0);
    auto* cabRow = new QHBoxLayout;
    for (int id : {kOpCabX, kOpCabY, kOpCabZ})
        cabRow->addWidget(OpEdit(this, id));
    grid->addLayout(cabRow, row++, 1, 1, 5);
    grid->addWidget(OpEdit(this, kOpCabModel, true), row, 1, 1, 4);
    grid->addWidget(OpButton(this, kOpCabBrowse, "..."), row++, 5);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpButton(this, kOpReset, "Reset"));
    buttons->addStretch(1);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(OpButton(this, kOpApply, "Apply"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    // The Settings box keeps its id and its entry in the layout but takes up no height.
    settings->setMaximumHeight(0);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Change tracking reacts to the user's edits only.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        // textEdited, activated and clicked are not sent when code calls setText, setCurrentIndex
        // or setChecked. Using textChanged here instead would report each write made by
        // WriteControls as well.
        const int id = platform::ControlId(edit);
        connect(edit, &QLineEdit::textEdited, this, [this, id] { OnFieldEdited(id); });
    }
    // The edit is marked as pending first, then the rows are switched for the new type. The type
    // is not a live field, so the object keeps its old one for now.
    connect(type, &QComboBox::activated, this, [this] {
        OnFieldEdited(kOpType);
        OnTypeChanged();
    });
    connect(split, &QComboBox::activated, this, [this] {
        OnFieldEdited(kOpSplit);
        OnSplitChanged();
    });
    connect(lane, &QComboBox::activated, this, [this] { OnFieldEdited(kOpLane); });
    for (int id : {kOpLevelSparse, kOpLevelNormal, kOpLevelComplex})
        connect(platform::Control<QRadioButton>(this, id), &QRadioButton::clicked, this,
                [this, id] { OnFieldEdited(id); });
    // Besides the pending mark, a click is noted in a flag of its own. Two clicks put the box back
    // to its old state but leave the flag set, so the flag says that the user touched the box, not
    // that its value differs.
    connect(mainRouteBox, &QCheckBox::clicked, this, [this] {
        OnFieldEdited(kOpMainRoute);
        mainRouteClicked = true;
    });
    connect(platform::Control<QPushButton>(this, kOpApply), &QPushButton::clicked, this,
            [this] { OnApply(); });
    connect(platform::Control<QPushButton>(this, kOpReset), &QPushButton::clicked, this,
            [this] { OnReset(); });
    connect(platform::Control<QPushButton>(this, kOpLight), &QPushButton::clicked, this,
            [this] { OnLight(); });
    connect(platform::Control<QPushButton>(this, kOpFog), &QPushButton::clicked, this, [this] { OnFog(); });
    connect(platform::Control<QPushButton>(this, kOpBrowseContinuous), &QPushButton::clicked, this,
            [this] { OnBrowseSound(true); });
    connect(platform::Control<QPushButton>(this, kOpBrowseImpact), &QPushButton::clicked, this,
            [this] { OnBrowseSound(false); });
    connect(platform::Control<QPushButton>(this, kOpStockContinuous), &QPushButton::clicked, this,
            [this] { OnStockSound(true); });
    connect(platform::Control<QPushButton>(this, kOpStockImpact), &QPushButton::clicked, this,
            [this] { OnStockSound(false); });
    connect(platform::Control<QPushButton>(this, kOpCabBrowse), &QPushButton::clicked, this,
            [this] { OnPickCab(); });

    // The search is recursive, so parts inside the combo boxes are watched too and the letter keys
    // that nudge the object work whichever control has the focus. A widget created after this loop
    // would not be covered.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    installEventFilter(this);
    // Has to come last: it measures all the controls and then deletes the layout that placed them.
    RecordLayout();
}

// ---------------------------------------------------------------------------
// Layout

void CObjectPropertiesDlg::RecordLayout()
{
    // Lets the Qt layout place everything once at its preferred size, records the resulting
    // rectangles and then drops the layout. From then on LayOut works from the recorded rectangles
    // alone.
    QLayout* top = layout();
    top->activate();
    resize(top->sizeHint());
    top->setGeometry(QRect(QPoint(0, 0), size()));
    creationWidth = QWidget::width();
    creationHeight = QWidget::height();
    // Direct children only, because their geometry is measured from the dialog's own corner. The
    // inner parts of a combo box move with the box itself.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int id = platform::ControlId(child);
        const QRect r = child->geometry();
        // A control without an id gets a negative key made from the current entry count: with 5
        // entries stored, the key is -6. The count grows with each entry, so these keys do not
        // collide.
        layoutAtCreation[id != 0 ? id : -int(layoutAtCreation.size()) - 1] = {r.x(), r.y(), r.width(),
                                                                              r.height()};
    }
    // From here on the controls keep their places, moved by the resize rules.
    delete top;
    // The recorded size is the smallest allowed, so the extra width and height that LayOut works
    // out do not normally go below zero.
    setMinimumSize(creationWidth, creationHeight);
    layoutValid = true;
}

// Starts from the rectangle at creation each time, not from the present one, so rounding or
// repeated resizing cannot make the controls drift. Controls without an id stay where they were
// first placed.
void CObjectPropertiesDlg::LayOut()
{
    if (!layoutValid)
        return;
    const int extraWidth = QWidget::width() - creationWidth;
    const int extraHeight = QWidget::height() - creationHeight;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int id = platform::ControlId(child);
        const auto found = layoutAtCreation.find(id);
        if (id == 0 || found == layoutAtCreation.end())
            continue;
        const PropertiesRect r = LayoutPropertiesControl(id, found->second, extraWidth, extraHeight);
        child->setGeometry(r.x, r.y, r.width, r.height);
    }
}

void CObjectPropertiesDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
    // A resize event that arrives before Create has finished leaves the remembered size alone.
    if (layoutValid && initialised)
        Settings().objPropsSize = {QWidget::width(), QWidget::height()};
}

// Picks the opening size from the remembered one, the creation size and the screen, then sets the
// window near the top right corner of the main window. Without a parent the size is set but the
// position is left as it is.
void CObjectPropertiesDlg::PlaceWindow()
{
    // Stand-by area for when Qt reports no primary screen.
    QRect screen(0, 0, 1366, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableVirtualGeometry();
    const SettingsSize remembered = Settings().objPropsSize;
    const std::array<int, 2> size =
        OpeningPropertiesSize({remembered.width, remembered.height}, {creationWidth, creationHeight},
                              {screen.width(), screen.height()});
    resize(std::min(size[0], screen.width()), std::min(size[1], screen.height()));
    QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr;
    if (!frame)
        return;
    const QRect outer = frame->frameGeometry();
    QRect area = screen;
    // The screen under the middle of the main window is used. If that point lies on no screen, the
    // whole virtual area serves instead.
    if (QScreen* nearest = QGuiApplication::screenAt(outer.center()))
        area = nearest->availableGeometry();
    // With the main window's right edge at 1919 and a dialog 400 wide, left becomes 1919 - 24 -
    // 400 = 1495.
    int left = outer.right() - 24 - QWidget::width();
    int top = outer.top() + 48;
    // std::clamp needs a lower bound no greater than the upper one. The inner max keeps that true
    // for a dialog wider than the area, which then starts at the area's left edge; the next line
    // does the same for the height.
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() - QWidget::width()));
    top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() - QWidget::height()));
    move(left, top);
}

// ---------------------------------------------------------------------------
// The view's side

bool CObjectPropertiesDlg::Create(QWidget* parent)
{
    // The constructor had no parent to give. setParent without flags would turn the dialog into a
    // child widget inside the parent, so the Dialog flag is passed to keep it a window of its own.
    if (parent)
        setParent(parent, Qt::Dialog);
    auto* split = platform::Control<QComboBox>(this, kOpSplit);
    split->clear();
    split->addItem("None");
    split->addItem("Any copy");
    // In mode 3 the list has two items. LoadFromObject turns split index 2 into 1 for the same
    // mode, so the two conditions must be changed together.
    if (raceRulesMode != 3)
        split->addItem("Per lane");
    platform::Control<platform::UpDown>(this, kOpMassSpin)->SetPos(0);
    if (object)
        LoadFromObject();
    PlaceWindow();
    // Set last: until now edits, arrows and nudge keys were ignored, so filling the controls could
    // not write back into the object.
    initialised = true;
    return true;
}

void CObjectPropertiesDlg::Show()
{
    platform::ShowModeless(*this, parentWidget(), platform::ToolKind::Dialog);
}

// showNormal comes first because raising a minimised window does not open it again.
void CObjectPropertiesDlg::BringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

// True while the view still names this window as its properties window and has an object chosen
// for it. Code that writes to the object checks this first, and again after a file dialog, during
// which the selection may have changed.
bool CObjectPropertiesDlg::StillMine() const
{
    return view && object && view->PropertiesWindow() == this && view->GetObjectPropertiesIndex() >= 0;
}

// Read from the settings at each call, not kept, so every conversion uses the mode in force at
// that moment.
bool CObjectPropertiesDlg::FeetMode() const
{
    return Settings().objectXYInSitUnits != 0;
}

// Gives an empty string when the id has no line edit, which the callers treat like an empty field.
std::string CObjectPropertiesDlg::Text(int id) const
{
    if (const auto* edit = platform::Control<QLineEdit>(this, id))
        return platform::FromQString(edit->text());
    return {};
}

void CObjectPropertiesDlg::SetText(int id, const std::string& text)
{
    if (auto* edit = platform::Control<QLineEdit>(this, id))
        edit->setText(platform::ToQString(text));
}

// Takes half-feet whatever the display mode. With 4097 half-feet, feet mode shows "2048.500".
// Three decimals cannot carry every 1/256 step, so the exact value stays in liveX or liveZ.
void CObjectPropertiesDlg::WritePosition(int id, double halfFeet)
{
    SetText(id, Printf("%.3f", PositionToDisplay(halfFeet, FeetMode())));
}

void CObjectPropertiesDlg::WriteAngle(int id, double degrees)
{
    SetText(id, Shortest(degrees));
}

void CObjectPropertiesDlg::LoadFromObject()
{
    if (!object || !view)
        return;
    // Held up until the end, so that nothing written to the controls on the way counts as an edit.
    loading = true;
    CTrackPOD& track = view->Document().track;
    const TrackObject& o = *object;
    // The raw whole and fraction parts, as RevertLiveEdits will need them. The values are listed
    // x, z, y, and must follow the field order of the stored struct.
    stored = {o.x,         o.z,         o.y,         o.heightAboveGround,
              o.xFraction, o.zFraction, o.yFraction, o.psi,
              o.phi,       o.theta,     o.width,     o.length,
              o.height};
    // Notes for each model name whether the track held that model at this time. RestoreModels uses
    // it to tell a model that has since been removed from one that was not there to begin with.
    auto held = [&track](const std::string& name) { return !name.empty() && track.FindModel(name) >= 0; };
    storedModels = {o.GetModelName(), o.GetCabModelName(), held(o.GetModelName()), held(o.GetCabModelName())};
    modelsPicked = false;
    typeIndex = ObjectTypeToIndex(o.type);
    light = o.light;
    fog = o.fog;
    velocities = {int32_t(o.bvel[0]), int32_t(o.bvel[1])};
    checkpointNumber = o.checkpointNumber;
    // A split outside 0..2 is shown as the first item, "None".
    splitIndex = o.checkpointSplit >= 0 && o.checkpointSplit <= 2 ? o.checkpointSplit : 0;
    if (raceRulesMode == 3 && splitIndex == 2)
        splitIndex = 1;
    // Lane 2 is item 1; every other value, including ones the list does not offer, is shown as
    // lane 1.
    laneIndex = o.lane == 2 ? 1 : 0;
    mainRoute = isLead;
    mainRouteClicked = false;
    modelName = o.GetModelName();
    // The placeholder is just text for the read-only field and is not stored as the object's cab
    // name.
    cabModelName = o.GetCabModelName().empty() ? "no ani model!" : o.GetCabModelName();
    ObjectPropertiesValues::width = o.width;
    length = o.length;
    ObjectPropertiesValues::height = o.height;
    liveSize[0] = o.width;
    liveSize[1] = o.length;
    liveSize[2] = o.height;
    // The fraction counts in 1/256: a whole part of 100 with a fraction of 64 gives 100.25. Note
    // that the object's z is what the window shows as Y.
    liveX = o.x + o.xFraction / 256.0;
    liveZ = o.z + o.zFraction / 256.0;
    positionX = float(liveX);
    positionY = float(liveZ);
    double above = o.heightAboveGround + o.yFraction / 256.0;
    // In the other terrain modes the stored height above ground is not used for display; the track
    // works out the clearance instead. RefreshFromObject makes the same choice.
    if (track.terrain.GetMode() != kTerrainTraditional8) {
        int32_t whole = 0, fraction = 0;
        track.GetObjectClearance(o, whole, fraction);
        above = whole + fraction / 256.0;
    }
    liveAbove = above;
    heightAboveGround = loadedHeightAboveGround = float(above);
    mass = int32_t(o.mass);
    ReadModelRestHeight(typeIndex);
    const float radians[3] = {o.psi, o.phi, o.theta};
    // The order psi, phi, theta matches orientation, pitch, tilt in liveAngles, and LiveApply
    // writes them back in that order. A value of pi/2 radians is shown as 90.
    for (int i = 0; i < 3; ++i)
        liveAngles[i] = WrapDegrees(DegreesFromRadians(radians[i]));
    orientationDegrees = float(liveAngles[0]);
    pitchDegrees = float(liveAngles[1]);
    tiltDegrees = float(liveAngles[2]);
    level = o.priority;
    std::copy(std::begin(o.cabOffset), std::end(o.cabOffset), cabOffset.begin());
    // The sound names are shown without their extension, so these members hold "ENGINE" for a file
    // called "ENGINE.WAV".
    continuousSound = WithoutExtension(o.GetContinuousSound());
    impactSound = WithoutExtension(o.GetImpactSound());
    // The controls must be written before TypeHandler runs, because TypeHandler starts by reading
    // them back into the members.
    WriteControls();
    TypeHandler();
    // The flags are cleared after both calls, so a freshly loaded window starts with nothing
    // pending and nothing to revert.
    pendingEdits = false;
    liveEdited = false;
    loading = false;
}

void CObjectPropertiesDlg::ReadModelRestHeight(int chosen)
{
    // Stays 0 when there is no object or no model to stand on, so Reset then puts the height at 0.
    modelRestHeight = 0.0;
    if (!object)
        return;
    // The model the object stands on once OK gives it the type chosen here: a
    // box made a Top-Crush in this window shows its cab only then, and a
    // Top-Crush made something else shows its base.
    const CTrackModel* model = object->GetModel();
    if (view && chosen >= 0 && chosen != ObjectTypeToIndex(object->type)) {
        // The new type is tried on a copy, so the real object keeps its type and models while the
        // height is worked out.
        TrackObject applied = *object;
        SetObjectTypeFromIndex(view->Document().track, applied, chosen);
        model = applied.GetModel();
    }
    // The base is in 1/256 units. A base of -543 gives -(-543 + 31) = 512, so the height is 2.0; a
    // base of -31 or higher gives 0.
    if (model)
        modelRestHeight = std::max(0, -(model->GetBase() + 31)) / 256.0;
}

int CObjectPropertiesDlg::ChosenTypeIndex()
{
    return platform::Control<QComboBox>(this, kOpType)->currentIndex();
}

void CObjectPropertiesDlg::WriteControls()
{
    // The old flag is remembered, not simply cleared at the end, because LoadFromObject calls this
    // with loading already set and needs it to stay set.
    const bool wasLoading = std::exchange(loading, true);
    platform::Control<QComboBox>(this, kOpType)
        ->setCurrentIndex(std::clamp(typeIndex, 0, kObjectTypeListSize - 1));
    SetText(kOpSequence, std::to_string(checkpointNumber));
    SetText(kOpVx, std::to_string(velocities[0]));
    SetText(kOpVy, std::to_string(velocities[1]));
    SetText(kOpModelName, modelName);
    SetText(kOpWidth, std::to_string(liveSize[0]));
    SetText(kOpLengthBox, std::to_string(liveSize[1]));
    SetText(kOpHeightBox, std::to_string(liveSize[2]));
    SetText(kOpMass, std::to_string(mass));
    // The arrows count in tens of pounds: a mass of 2500 is position 250.
    platform::Control<platform::UpDown>(this, kOpMassSpin)->SetPos(mass / 10);
    SetText(kOpAbove, Printf("%f", liveAbove));
    WriteAngle(kOpOrientation, liveAngles[0]);
    WriteAngle(kOpPitch, liveAngles[1]);
    WriteAngle(kOpTilt, liveAngles[2]);
    for (int i = 0; i < 3; ++i)
        platform::Control<QRadioButton>(this, kOpLevelSparse + i)->setChecked(level == i);
    // Qt does not let the checked button of an exclusive group be unchecked. Exclusivity is lifted
    // for a moment so that a level outside 0..2 can be shown with no button checked.
    if (level < 0 || level > 2)
        for (int i = 0; i < 3; ++i) {
            auto* radio = platform::Control<QRadioButton>(this, kOpLevelSparse + i);
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    SetText(kOpContinuous, continuousSound);
    SetText(kOpImpact, impactSound);
    SetText(kOpCabX, std::to_string(cabOffset[0]));
    SetText(kOpCabY, std::to_string(cabOffset[1]));
    SetText(kOpCabZ, std::to_string(cabOffset[2]));
    SetText(kOpCabModel, cabModelName);
    auto* split = platform::Control<QComboBox>(this, kOpSplit);
    // Keeps the index inside the list, which is one item shorter in mode 3.
    split->setCurrentIndex(std::min(splitIndex, split->count() - 1));
    platform::Control<QComboBox>(this, kOpLane)->setCurrentIndex(laneIndex);
    platform::Control<QCheckBox>(this, kOpMainRoute)->setChecked(mainRoute);
    WritePosition(kOpX, liveX);
    WritePosition(kOpY, liveZ);
    loading = wasLoading;
}

void CObjectPropertiesDlg::ReadLiveFields()
{
    // A value whose whole part the object cannot hold is not applied; Apply refuses it.
    const bool feet = FeetMode();
    // Text that is no number, as can happen halfway through typing, leaves the last good position
    // in place, so the object does not jump. A negative number is taken as 0.
    if (const auto shown = platform::ParseNumber(Text(kOpX)); shown && TypedPositionFits(*shown, feet))
        liveX = std::max(0.0, PositionFromDisplay(*shown, feet));
    if (const auto shown = platform::ParseNumber(Text(kOpY)); shown && TypedPositionFits(*shown, feet))
        liveZ = std::max(0.0, PositionFromDisplay(*shown, feet));
    // A height beyond 30000 either way is passed over here without a message and the last good one
    // stays; CheckTypedValues is where the user is told.
    if (const auto value = platform::ParseNumber(Text(kOpAbove));
        value && *value >= -kTypedAboveGroundLimit && *value <= kTypedAboveGroundLimit)
        liveAbove = *value;
    const int angleIds[3] = {kOpOrientation, kOpPitch, kOpTilt};
    for (int i = 0; i < 3; ++i)
        if (const auto value = platform::ParseNumber(Text(angleIds[i])); value && std::isfinite(*value))
            liveAngles[i] = *value;
    const int sizeIds[3] = {kOpWidth, kOpLengthBox, kOpHeightBox};
    // A size has to be a whole number of 0 or more; anything else keeps the previous one.
    for (int i = 0; i < 3; ++i)
        if (const auto value = ParseWholeNumber(Text(sizeIds[i])); value && *value >= 0)
            liveSize[i] = *value;
}

bool CObjectPropertiesDlg::CheckTypedValues()
{
    // Only the fields the user can reach now: a disabled or hidden row is not read into the object.
    auto reachable = [this](int id) {
        const QWidget* control = platform::Control<QWidget>(this, id);
        return control && !control->isHidden() && control->isEnabled();
    };
    constexpr double kWholeLow = std::numeric_limits<int32_t>::min();
    constexpr double kWholeHigh = std::numeric_limits<int32_t>::max();
    platform::Ddx ddx(*this, true);
    // When the view closes the window by itself, a refusal drops every edit.
    if (keptCode == 1)
        ddx.AddToRefusals(kEditCancelled);
    const bool feet = FeetMode();
    for (int id : {kOpX, kOpY}) {
        // An empty position keeps the object where it is; below 0 it stops at 0.
        double shown = 0;
        // After one refusal the next position is not examined, so the user sees a single message.
        // An empty field is passed over before it is parsed.
        if (ddx.Failed() || platform::TrimBlanks(Text(id)).empty() || !ddx.Float(id, shown).Ok())
            continue;
        // The upper bound named in the message depends on the mode, since one foot is two
        // half-feet: 1073741823 feet is the last whole number of feet that fits.
        if (!TypedPositionFits(shown, feet))
            ddx.Fail(platform::Control<QWidget>(this, id),
                     platform::RangeMessage("0", feet ? "1073741823" : "2147483647"));
    }
    double above = 0;
    ddx.Float(kOpAbove, above, -kTypedAboveGroundLimit, kTypedAboveGroundLimit);
    for (int id : {kOpOrientation, kOpPitch, kOpTilt}) {
        double degrees = 0;
        ddx.Float(id, degrees);
    }
    // Read as a number with a possible fraction but held to the 32-bit range, since ReadControls
    // then turns it into an int32_t. The cab offsets are treated the same way.
    double mass = 0;
    ddx.Float(kOpMass, mass, kWholeLow, kWholeHigh);
    for (int id : {kOpSequence, kOpVx, kOpVy}) {
        int whole = 0;
        if (reachable(id))
            ddx.Int(id, whole);
    }
    for (int id : {kOpCabX, kOpCabY, kOpCabZ}) {
        double offset = 0;
        if (reachable(id))
            ddx.Float(id, offset, kWholeLow, kWholeHigh);
    }
    for (int id : {kOpWidth, kOpLengthBox, kOpHeightBox}) {
        int size = 0;
        if (reachable(id))
            ddx.Int(id, size, 0, std::numeric_limits<int32_t>::max());
    }
    // If the mouse rests over the view once the refusal is closed, the view is told to ignore its
    // next click; ShowMessage does the same after its box.
    if (ddx.Failed() && view && view->rect().contains(view->mapFromGlobal(QCursor::pos())))
        view->IgnoreNextClick();
    return ddx.Ok();
}

void CObjectPropertiesDlg::ReadControls()
{
    // The live values are refreshed first because the position, size, height and angle members
    // below are copied from them. A field with unusable text therefore hands on its last good
    // value.
    ReadLiveFields();
    typeIndex = platform::Control<QComboBox>(this, kOpType)->currentIndex();
    if (const auto number = ParseWholeNumber(Text(kOpSequence)))
        checkpointNumber = *number;
    if (const auto vx = ParseWholeNumber(Text(kOpVx)))
        velocities[0] = *vx;
    if (const auto vy = ParseWholeNumber(Text(kOpVy)))
        velocities[1] = *vy;
    ObjectPropertiesValues::width = liveSize[0];
    length = liveSize[1];
    ObjectPropertiesValues::height = liveSize[2];
    positionX = float(liveX);
    positionY = float(liveZ);
    // The fraction is cut off, so 2500.9 becomes 2500. The clamp has to come before the cast,
    // because converting a double that does not fit an int32_t is undefined.
    if (const auto value = platform::ParseNumber(Text(kOpMass)); value && std::isfinite(*value))
        mass = int32_t(std::clamp(*value, -2147483648.0, 2147483647.0));
    heightAboveGround = float(liveAbove);
    orientationDegrees = float(liveAngles[0]);
    pitchDegrees = float(liveAngles[1]);
    tiltDegrees = float(liveAngles[2]);
    // Stays -1 when no button is checked, so a level the buttons cannot show is read back as -1
    // and not as Sparse.
    level = -1;
    for (int i = 0; i < 3; ++i)
        if (platform::Control<QRadioButton>(this, kOpLevelSparse + i)->isChecked())
            level = i;
    const int cabIds[3] = {kOpCabX, kOpCabY, kOpCabZ};
    for (int i = 0; i < 3; ++i)
        if (const auto value = platform::ParseNumber(Text(cabIds[i])); value && std::isfinite(*value))
            cabOffset[std::size_t(i)] = int32_t(std::clamp(*value, -2147483648.0, 2147483647.0));
    // currentIndex is -1 when nothing is selected; that counts as the first item.
    splitIndex = std::max(0, platform::Control<QComboBox>(this, kOpSplit)->currentIndex());
    laneIndex = std::max(0, platform::Control<QComboBox>(this, kOpLane)->currentIndex());
    mainRoute = platform::Control<QCheckBox>(this, kOpMainRoute)->isChecked();
}

void CObjectPropertiesDlg::ShowModelRows()
{
    // The model name and the size boxes lie on the same line of the window, so exactly one of the
    // two sets is made visible.
    const bool model = !modelName.empty();
    for (int id : {kOpModelLabel, kOpModelName})
        platform::Control<QWidget>(this, id)->setVisible(model);
    for (int id : {kOpSizeLabel, kOpWidth, kOpTimes1, kOpLengthBox, kOpTimes2, kOpHeightBox})
        platform::Control<QWidget>(this, id)->setVisible(!model);
}

void CObjectPropertiesDlg::TypeHandler()
{
    // Reads the controls so that typeIndex is the type now chosen, then switches the rows to suit
    // it. Which rows are enabled and visible also decides what CheckTypedValues looks at, so a row
    // left enabled by mistake could block Apply.
    ReadControls();
    const ObjectTypeRows rows = RowsForTypeIndex(typeIndex);
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            platform::Control<QWidget>(this, id)->setEnabled(on);
    };
    enable({kOpSequenceLabel, kOpSequence}, rows.sequence);
    enable({kOpVx, kOpVy, kOpVxLabel, kOpVyLabel}, rows.velocities);
    enable({kOpLight}, rows.light);
    enable({kOpFog}, rows.fog);
    // A type with no level is set to 0, and its button is checked to match. Without that, the next
    // ReadControls would bring back the old level from the disabled buttons.
    if (!rows.levelAndSounds) {
        level = 0;
        const bool wasLoading = std::exchange(loading, true);
        platform::Control<QRadioButton>(this, kOpLevelSparse)->setChecked(true);
        loading = wasLoading;
    }
    enable({kOpLevelSparse, kOpLevelNormal, kOpLevelComplex, kOpStockContinuous, kOpBrowseContinuous,
            kOpStockImpact, kOpBrowseImpact},
           rows.levelAndSounds);
    enable({kOpCabLabel, kOpCabX, kOpCabY, kOpCabZ, kOpCabModel, kOpCabBrowse}, rows.topCrush);
    platform::Control<QLabel>(this, kOpModelLabel)->setText(rows.modelIsBase ? "Base" : "Model");
    ShowModelRows();
    RefreshCheckpointRows();
    SendPreviews();
}

void CObjectPropertiesDlg::RefreshCheckpointRows()
{
    // Type and split are taken from the boxes and not from the members, because a change of split
    // or sequence gets here without a ReadControls in between.
    const int type = platform::Control<QComboBox>(this, kOpType)->currentIndex();
    const int split = std::max(0, platform::Control<QComboBox>(this, kOpSplit)->currentIndex());
    const CheckpointRows rows = CheckpointRowsFor(raceRulesMode, type, hasCopies, split);
    auto set = [this](std::initializer_list<int> ids, bool shown, bool enabled) {
        for (int id : ids) {
            QWidget* control = platform::Control<QWidget>(this, id);
            control->setVisible(shown);
            control->setEnabled(enabled);
        }
    };
    set({kOpSplitLabel, kOpSplit}, rows.splitShown, rows.splitEnabled);
    set({kOpLaneLabel, kOpLane}, rows.laneShown, rows.laneEnabled);
    set({kOpRoleLabel, kOpRole}, rows.roleShown, rows.roleEnabled);
    set({kOpMainRoute}, rows.mainRouteShown, true);
    // The role text depends on the number now typed in Sequence, which is why OnFieldEdited calls
    // this function for each edit of that field.
    platform::Control<QLabel>(this, kOpRole)
        ->setText(platform::ToQString(
            CheckpointRoleReadout(raceRulesMode, type, Text(kOpSequence), otherCheckpointNumbers, split)));
}

void CObjectPropertiesDlg::SendPreviews()
{
    if (!view || !object)
        return;
    // The view is handed the address of this window's own light and fog, not the object's, so
    // unsaved settings can be shown. DestroyWindow takes these pointers back before the window
    // goes. Type index 12 turns the light preview on and 14 the fog preview.
    view->SetLightPreview(object, &light, typeIndex == 12);
    view->SetFogPreview(object, &fog, typeIndex == 14);
}

// ---------------------------------------------------------------------------
// Edits

void CObjectPropertiesDlg::OnFieldEdited(int id)
{
    // An edit counts once Create has finished, while no code is filling the controls and before
    // the window closes.
    if (!initialised || loading || closing)
        return;
    pendingEdits = true;
    if (id == kOpSequence)
        RefreshCheckpointRows();
    if (!IsLiveField(id))
        return;
    liveEdited = true;
    LiveApply();
}

void CObjectPropertiesDlg::LiveApply()
{
    // Writes the live fields into the object at once and redraws. It does nothing while loading is
    // set, so callers that wrote a field themselves must restore that flag first.
    if (!view || !initialised || loading || closing || !StillMine())
        return;
    ReadControls();
    CTrackPOD& track = view->Document().track;
    TrackObject& o = *object;
    // Splits a number into a whole part and 1/256 parts, the reverse of what LoadFromObject does:
    // 100.25 becomes 100 and 64.
    SplitFixed8Clamped(std::max(0.0, liveX), &o.x, &o.xFraction);
    SplitFixed8Clamped(std::max(0.0, liveZ), &o.z, &o.zFraction);
    SplitFixed8(liveAbove, &o.heightAboveGround, &o.yFraction);
    // Comes after the new position and height are in the object, since the ground it is placed on
    // depends on where it stands.
    track.PlaceObjectOnGround(o);
    o.psi = float(RadiansFromDegrees(liveAngles[0]));
    o.phi = float(RadiansFromDegrees(liveAngles[1]));
    o.theta = float(RadiansFromDegrees(liveAngles[2]));
    o.width = liveSize[0];
    o.length = liveSize[1];
    o.height = liveSize[2];
    view->Redraw();
}

void CObjectPropertiesDlg::OnSpin(int id, int delta)
{
    if (!initialised || closing)
        return;
    const bool wasLoading = std::exchange(loading, true);
    // Works on the text as shown, so a step adds to what the user has typed. An empty or
    // unreadable field counts as 0.
    auto step = [&](int field, double amount, const char* format) {
        const double value = platform::ParseNumber(Text(field)).value_or(0.0);
        SetText(field, Printf(format, value + amount));
    };
    switch (id) {
    case kOpOrientationSpin:
        step(kOpOrientation, delta * 0.01, "%f");
        break;
    case kOpPitchSpin:
        step(kOpPitch, delta * 0.01, "%f");
        break;
    case kOpTiltSpin:
        step(kOpTilt, delta * 0.01, "%f");
        break;
    case kOpXSpin:
    case kOpYSpin: {
        const int field = id == kOpXSpin ? kOpX : kOpY;
        const double value = platform::ParseNumber(Text(field)).value_or(0.0);
        // The step is a tenth of the shown unit, so it is twice as long on the track in feet mode
        // as in half-feet. The result stops at 0: 0.05 with a delta of -1 gives 0.000.
        SetText(field, Printf("%.3f", std::max(0.0, value + delta * 0.1)));
        break;
    }
    case kOpAboveSpin:
        step(kOpAbove, delta * 0.1, "%f");
        break;
    case kOpMassSpin: {
        const double value = platform::ParseNumber(Text(kOpMass)).value_or(0.0);
        // A delta of -1 takes a mass of 2500 to 2510. The position is then set to 251, so that the
        // arrows agree with the text.
        const int32_t next = int32_t(std::clamp(value - 10.0 * delta, -2147483648.0, 2147483647.0));
        SetText(kOpMass, std::to_string(next));
        platform::Control<platform::UpDown>(this, kOpMassSpin)->SetPos(next / 10);
        break;
    }
    default:
        break;
    }
    // Must be restored before LiveApply below, which returns at once while loading is set.
    loading = wasLoading;
    pendingEdits = true;
    // Mass is not a live field, so its arrows leave the object as it is and just mark the edit as
    // pending.
    if (id != kOpMassSpin) {
        liveEdited = true;
        LiveApply();
    }
}

bool CObjectPropertiesDlg::OnNudgeKey(int vk, bool shift, bool ctrl, bool alt)
{
    // The result says whether the key was used up. On false the event filter offers the key to the
    // main window and then to the control that has the focus.
    if (!initialised || closing || ViewOnlyMode() || !StillMine())
        return false;
    const QWidget* focus = focusWidget();
    if (focus && platform::ControlId(focus) == kOpImpact)
        return false;
    auto* type = platform::Control<QComboBox>(this, kOpType);
    // While the type list is open, letters belong to the list, where they pick an item.
    if (type->view() && type->view()->isVisible())
        return false;
    const Nudge nudge = NudgeForKey(vk, shift, ctrl, alt, FeetMode());
    int target = 0;
    switch (nudge.field) {
    case NudgeField::X:
        target = kOpX;
        break;
    case NudgeField::Y:
        target = kOpY;
        break;
    case NudgeField::AboveGround:
        target = kOpAbove;
        break;
    case NudgeField::Orientation:
        target = kOpOrientation;
        break;
    case NudgeField::Pitch:
        target = kOpPitch;
        break;
    case NudgeField::Tilt:
        target = kOpTilt;
        break;
    case NudgeField::None:
        return false;
    }
    if (!platform::Control<QWidget>(this, target)->isEnabled())
        return false;
    const bool position = target == kOpX || target == kOpY;
    double value = platform::ParseNumber(Text(target)).value_or(0.0);
    // Nudge steps are applied to positions in half-feet, so the shown number is converted first
    // and WritePosition converts it back. A step thus covers the same distance in both display
    // modes.
    if (position)
        value = PositionFromDisplay(value, FeetMode());
    value = ApplyNudge(nudge.field, value, nudge.step);
    const bool wasLoading = std::exchange(loading, true);
    if (position)
        WritePosition(target, value);
    else
        SetText(target, Printf("%f", value));
    loading = wasLoading;
    pendingEdits = true;
    liveEdited = true;
    LiveApply();
    return true;
}

bool CObjectPropertiesDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int vk = platform::VkFromKey(*key);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (vk >= 'A' && vk <= 'Z' &&
            NudgeForKey(vk, mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                        FeetMode())
                    .field != NudgeField::None) {
            // Qt sends ShortcutOverride before it tries any shortcut. Accepting it here makes the
            // letter arrive as an ordinary KeyPress, so a menu shortcut on the same letter does
            // not take it first.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (OnNudgeKey(vk, mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier))
                return true;
        }
        // Only the KeyPress is offered, not the ShortcutOverride before it, or an action could run
        // twice for one key.
        if (event->type() == QEvent::KeyPress && OfferKeyToFrame(watched, *key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Lets the main window's shortcuts work while this window has the focus, by triggering the first
// enabled action whose shortcut equals the pressed key with its modifiers. Returns true when one
// ran, and the key then goes no further.
bool CObjectPropertiesDlg::OfferKeyToFrame(QObject* watched, const QKeyEvent& key)
{
    QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr;
    if (!frame || frame == this)
        return false;
    // An edit keeps its own editing keys.
    if (qobject_cast<QLineEdit*>(watched)) {
        // In a line edit, Backspace, Insert, Delete and Ctrl with A, C, V, X or Z stay with the
        // text, even where the main window uses them for its objects.
        const int k = key.key();
        const bool ctrl = key.modifiers() & Qt::ControlModifier;
        if (k == Qt::Key_Backspace || k == Qt::Key_Insert || k == Qt::Key_Delete ||
            (ctrl &&
             (k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_X || k == Qt::Key_Z)))
            return false;
    }
    const QKeySequence pressed(key.keyCombination());
    for (QAction* action : frame->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
            action->trigger();
            return true;
        }
    return false;
}

void CObjectPropertiesDlg::OnReset()
{
    if (!initialised || closing)
        return;
    const bool wasLoading = std::exchange(loading, true);
    // Position, size, type and sounds are left as they are. The angles change on the object at
    // once through LiveApply, whereas the mass waits for Apply or OK.
    for (int id : {kOpMass, kOpOrientation, kOpPitch, kOpTilt})
        SetText(id, "0.0");
    SetText(kOpAbove, Printf("%f", modelRestHeight));
    loading = wasLoading;
    pendingEdits = true;
    liveEdited = true;
    LiveApply();
}

void CObjectPropertiesDlg::OnTypeChanged()
{
    // TypeHandler switches the rows first; then the height that Reset would use is worked out for
    // the new type.
    TypeHandler();
    ReadModelRestHeight(ChosenTypeIndex());
}

void CObjectPropertiesDlg::OnSplitChanged()
{
    RefreshCheckpointRows();
}

// Checks the typed values and, on true, leaves them in the members for the caller. On false the
// user has had a message and the members have not been read again.
bool CObjectPropertiesDlg::ApplyEdits()
{
    // An empty mass, height or angle counts as 0 and the field shows it. X and Y are not in this
    // list: an empty position keeps the object where it is.
    for (int id : {kOpMass, kOpAbove, kOpOrientation, kOpPitch, kOpTilt})
        if (platform::TrimBlanks(Text(id)).empty())
            SetText(id, "0.0");
    const int type = platform::Control<QComboBox>(this, kOpType)->currentIndex();
    // Type index 14 is refused while the object still has a model. This comes before the number
    // checks, so the user gets this message first.
    if (type == 14 && object && !object->GetModelName().empty()) {
        std::string text = "Fog objects are model-less boxes. To take the model off, set this object to Ramp "
                           "first (that clears it), then to Fog - or place a new box and set that to Fog.";
        if (keptCode == 1)
            text += kEditCancelled;
        ShowMessage(text, "Object Properties", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    if (!CheckTypedValues())
        return false;
    ReadControls();
    return true;
}

void CObjectPropertiesDlg::RefreshFromObject()
{
    // Brings the window up to date when the object has changed outside it. Mass, sounds, type and
    // the other waiting fields are not touched, so edits pending there survive; the stored values
    // also stay, so a later revert still goes back to the state at load.
    if (!object || !view || closing || !initialised || !StillMine())
        return;
    const bool wasLoading = std::exchange(loading, true);
    CTrackPOD& track = view->Document().track;
    const TrackObject& o = *object;
    const QWidget* focus = focusWidget();
    // The field the user is typing in keeps its text, so the caret and a half-typed number are not
    // disturbed. Its live value is still taken from the object.
    auto focused = [&](int id) { return focus && platform::ControlId(focus) == id; };
    modelName = o.GetModelName();
    cabModelName = o.GetCabModelName().empty() ? "no ani model!" : o.GetCabModelName();
    SetText(kOpModelName, modelName);
    SetText(kOpCabModel, cabModelName);
    ShowModelRows();
    ReadModelRestHeight(ChosenTypeIndex());
    liveX = o.x + o.xFraction / 256.0;
    liveZ = o.z + o.zFraction / 256.0;
    if (!focused(kOpX))
        WritePosition(kOpX, liveX);
    if (!focused(kOpY))
        WritePosition(kOpY, liveZ);
    liveAbove = o.heightAboveGround + o.yFraction / 256.0;
    if (track.terrain.GetMode() != kTerrainTraditional8) {
        int32_t whole = 0, fraction = 0;
        track.GetObjectClearance(o, whole, fraction);
        liveAbove = whole + fraction / 256.0;
    }
    if (!focused(kOpAbove))
        SetText(kOpAbove, Printf("%f", liveAbove));
    const float radians[3] = {o.psi, o.phi, o.theta};
    const int angleIds[3] = {kOpOrientation, kOpPitch, kOpTilt};
    for (int i = 0; i < 3; ++i) {
        liveAngles[i] = WrapDegrees(DegreesFromRadians(radians[i]));
        if (!focused(angleIds[i]))
            WriteAngle(angleIds[i], liveAngles[i]);
    }
    liveSize[0] = o.width;
    liveSize[1] = o.length;
    liveSize[2] = o.height;
    const int sizeIds[3] = {kOpWidth, kOpLengthBox, kOpHeightBox};
    for (int i = 0; i < 3; ++i)
        if (!focused(sizeIds[i]))
            SetText(sizeIds[i], std::to_string(liveSize[i]));
    loading = wasLoading;
}

void CObjectPropertiesDlg::RevertLiveEdits()
{
    // Nothing is written back unless the object still belongs to this window. The flags at the end
    // are cleared either way.
    if ((liveEdited || modelsPicked) && StillMine()) {
        if (modelsPicked)
            RestoreModels();
        // The stored values themselves go back, so that nothing is rounded on the way.
        if (liveEdited) {
            TrackObject& o = *object;
            o.x = stored.x;
            o.z = stored.z;
            o.y = stored.y;
            o.heightAboveGround = stored.heightAboveGround;
            o.xFraction = stored.xFraction;
            o.zFraction = stored.zFraction;
            o.yFraction = stored.yFraction;
            o.psi = stored.psi;
            o.phi = stored.phi;
            o.theta = stored.theta;
            o.width = stored.width;
            o.length = stored.length;
            o.height = stored.height;
        }
        view->Redraw();
    }
    pendingEdits = false;
    liveEdited = false;
    modelsPicked = false;
}

void CObjectPropertiesDlg::RestoreModels()
{
    const CTrackPOD& track = view->Document().track;
    // A model that the track held at load but has since lost goes back as an empty name. A name
    // whose model was already absent at load is put back as it was, so cancelling does not alter
    // it.
    auto kept = [&track](const std::string& name, bool held) {
        return held && track.FindModel(name) < 0 ? std::string() : name;
    };
    TrackObject& o = *object;
    o.SetModelName(kept(storedModels.modelName, storedModels.modelHeld));
    o.SetCabModelName(kept(storedModels.cabModelName, storedModels.cabHeld));
    // The names have changed, so the object's links to the model records have to be made again
    // from them.
    BindObjectModels(track, o);
}

void CObjectPropertiesDlg::ShowMessage(const std::string& text, const std::string& caption, int style)
{
    {
        // The inner braces end the guard before the lines below, so the main window is enabled
        // again by the time the view is told about the click.
        const MainWindowDisabled disabled(parentWidget() ? parentWidget()->window() : nullptr);
        platform::ShowMessage(this, text, caption, unsigned(style));
    }
    if (view && view->rect().contains(view->mapFromGlobal(QCursor::pos())))
        view->IgnoreNextClick();
}

void CObjectPropertiesDlg::DestroyWindow()
{
    // Set before anything else, so that events still arriving for the window no longer edit the
    // object or ask the view to close it again.
    closing = true;
    if (view) {
        // The view holds addresses of members of this window, so they are cleared before it is
        // deleted.
        view->SetLightPreview(nullptr, nullptr, false);
        view->SetFogPreview(nullptr, nullptr, false);
    }
    hide();
    // The deletion waits for the event loop because this can be reached from one of the window's
    // own button or key handlers.
    deleteLater();
}

// Does not close the window itself: it asks the view to, with true to keep the edits. OnCancel
// passes false to drop them.
void CObjectPropertiesDlg::OnOk()
{
    if (view && !closing)
        view->CloseObjectPropertiesWindow(true, false);
}

void CObjectPropertiesDlg::OnCancel()
{
    if (view && !closing)
        view->CloseObjectPropertiesWindow(false, false);
}

// Overridden so that QDialog does not hide the window by itself. OK and Enter thus take the same
// way through the view as OnOk, and reject does so for Cancel and Escape.
void CObjectPropertiesDlg::accept()
{
    OnOk();
}

void CObjectPropertiesDlg::reject()
{
    OnCancel();
}

void CObjectPropertiesDlg::closeEvent(QCloseEvent* event)
{
    // The close is turned down here and treated as Cancel; the view then decides on the closing,
    // so the live edits are not left behind unhandled.
    event->ignore();
    OnCancel();
}

void CObjectPropertiesDlg::OnApply()
{
    if (view && !closing)
        view->ApplyObjectPropertiesWindow();
}

void CObjectPropertiesDlg::OnLight()
{
    CLightPropertiesDlg dialog(this);
    // The dialog works on a copy, and this window's light changes only on OK. It still waits for
    // Apply before it reaches the object.
    dialog.light = light;
    dialog.view = view;
    dialog.object = object;
    if (platform::RunModal(dialog) == platform::IDOK) {
        light = dialog.light;
        pendingEdits = true;
    }
    // Done after OK and Cancel alike, so that the view points at this window's light and not at
    // anything in the dialog, which is gone after the return.
    if (view && object)
        view->SetLightPreview(object, &light,
                              platform::Control<QComboBox>(this, kOpType)->currentIndex() == 12);
}

void CObjectPropertiesDlg::OnFog()
{
    CFogPropertiesDlg dialog(this);
    dialog.fog = fog;
    dialog.view = view;
    dialog.object = object;
    if (platform::RunModal(dialog) == platform::IDOK) {
        fog = dialog.fog;
        pendingEdits = true;
    }
    // As for the light, the preview is set back to this window's fog whatever the outcome.
    if (view && object)
        view->SetFogPreview(object, &fog, platform::Control<QComboBox>(this, kOpType)->currentIndex() == 14);
}

void CObjectPropertiesDlg::OnBrowseSound(bool continuous)
{
    std::string path;
    std::string name;
    bool chosen = false;
    {
        const MainWindowDisabled disabled(parentWidget() ? parentWidget()->window() : nullptr);
        chosen = BrowseForSoundWav(this, continuous, path, name);
    }
    if (!chosen)
        return;
    // ReadControls does not read the sound fields, so it takes in what was typed elsewhere without
    // disturbing the name set next.
    ReadControls();
    (continuous ? continuousSoundPath : impactSoundPath) = path;
    (continuous ? continuousSound : impactSound) = name;
    pendingEdits = true;
    SetText(continuous ? kOpContinuous : kOpImpact, name);
}

void CObjectPropertiesDlg::OnStockSound(bool continuous)
{
    const std::optional<std::string> chosen =
        PickStockSound(this, continuous, continuous ? continuousSound : impactSound);
    // Tests whether a choice was made, not whether the name is empty: an empty name that was
    // chosen is accepted and clears the field.
    if (!chosen)
        return;
    (continuous ? continuousSound : impactSound) = *chosen;
    pendingEdits = true;
    SetText(continuous ? kOpContinuous : kOpImpact, *chosen);
}

// The view creates both windows through these factories, so this has to run before either can be
// opened.
void RegisterObjectPropertyWindows()
{
    COrmelView::SetObjectPropertiesWindowFactory([] { return std::make_unique<CObjectPropertiesDlg>(); });
    COrmelView::SetGroupPropertiesDialogFactory([] { return std::make_unique<CGroupPropertiesDlg>(); });
}

// ---------------------------------------------------------------------------
// Top-Crush cab and base

namespace {

// Drops the folders and raises ASCII letters: "models/cab.bin" gives "CAB.BIN". This is the form
// in which FindOrLoadModel looks a name up and PickCabAndBase stores it in the object.
std::string FileTitleUpper(const std::string& path)
{
    return platform::AsciiUpper(std::filesystem::path(path).filename().string());
}

// A model read from a file into a new record; null when it cannot be opened or read.
std::unique_ptr<CTrackModel> ReadModelFile(const std::string& path, const std::string& name, bool& opened)
{
    // The error code form of file_size does not throw for a missing file. The caller learns
    // through opened whether the file could not be opened or was opened but not understood.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    opened = file.is_open() && !ec;
    if (!opened)
        return nullptr;
    auto model = std::make_unique<CTrackModel>();
    model->SetSourcePath(path);
    // The record name is cut to 31 characters. "MODELS\" takes 7 of them, which leaves 24 for the
    // file name.
    if (!model->LoadFromFile(&file, ("MODELS\\" + name).substr(0, 31), static_cast<std::size_t>(size)))
        return nullptr;
    return model;
}

// Where a model of the name stands in the track: the slot the look-up finds
// (-1 for none) and, when that slot holds the name without a file (one whose
// file was missing when the project was opened), its record, to be filled.
struct HeldModel
{
    int slot = -1;
    // Owned by the track and not by this struct; null when the slot has its file or there is no
    // slot.
    CTrackModel* fileless = nullptr;
    // The model is there with its file: nothing is read.
    bool Loaded() const { return slot >= 0 && !fileless; }
};

HeldModel FindHeldModel(const CTrackPOD& track, std::string_view name)
{
    HeldModel held{track.FindModel(name)};
    // A record with a file size of 0 is a name with no model data behind it.
    if (CTrackModel* model = track.models.Get(held.slot); model && model->GetFileSize() == 0)
        held.fileless = model;
    return held;
}

// Puts a model read aside into the track: into the slot that holds its name
// without a file, filled where it stands so that the cab, the objects and the
// Models window keep pointing at it and no second slot of the name is made;
// else into the free slot. Returns the track's record.
CTrackModel& PutModel(CTrackPOD& track, long slot, CTrackModel* empty, std::unique_ptr<CTrackModel> model)
{
    // Moving the unique_ptr hands over the same record, so a reference taken before the move
    // remains good after it.
    if (!empty) {
        CTrackModel& record = *model;
        track.models.Set(slot, std::move(model));
        return record;
    }
    // The data is loaded under the name the slot already has. The model read aside is freed on
    // return, so the caller must use the record returned here and not the one it passed in.
    empty->LoadFromBlob(model->GetFileData(), empty->GetName());
    empty->SetSourcePath(model->GetSourcePath());
    return *empty;
}

} // namespace

// Returns the model's slot, or -1 after telling the user why. The file is read and accepted before
// PutModel runs, so a failure up to there puts no new model into the track.
int CObjectPropertiesDlg::FindOrLoadModel(const std::string& path, bool base)
{
    CTrackPOD& track = view->Document().track;
    const std::string name = FileTitleUpper(path);
    const HeldModel held = FindHeldModel(track, name);
    // A model is recognised by its file name alone. If one of that name is loaded, it is used, and
    // the file picked is not read even if it lies in another folder.
    if (held.Loaded())
        return held.slot;
    CTrackModel* empty = held.fileless;
    // A slot that has the name but no file is filled before a free one is looked for, so this
    // works even when all the slots are taken.
    const long slot = empty ? held.slot : track.models.FirstFree();
    if (slot < 0) {
        ShowMessage(base ? "Error loading BIN file" : "Max. number of models loaded.",
                    base ? "Bad base model" : "Cannot add cab model",
                    platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return -1;
    }
    bool opened = false;
    std::unique_ptr<CTrackModel> model = ReadModelFile(path, name, opened);
    if (!model) {
        ShowMessage(opened || base ? "Error loading BIN file" : "Error opening BIN file",
                    base ? "Bad base model" : "Bad model", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return -1;
    }
    // The project finds the files again only in the folders its loaders search.
    const models::KeptModelFile kept =
        models::KeepModelFileFound(track, {Settings().modelsFolder, Settings().artFolder}, path, *model);
    if (kept.path.empty()) {
        ShowMessage(kept.refusal, kept.caption, int(kept.style));
        return -1;
    }
    // Must come before PutModel, which copies this path into the record when it fills an existing
    // slot.
    model->SetSourcePath(kept.path);
    CTrackModel& record = PutModel(track, slot, empty, std::move(model));
    std::string report;
    track.LoadModelTextures(record, Settings().artFolder, report);
    if (const models::ModelTexturesNotice notice = models::ModelTexturesMessage(kept, report);
        !notice.text.empty())
        ShowMessage(notice.text, notice.caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // Follows the loading of the textures, so that the drawn model is built with them in place.
    view->BuildLoadedModelMesh(record);
    // The Models window lists no new slot, but shows this one as it is now.
    if (empty)
        view->RefillModelsWindow();
    return int(slot);
}

void CObjectPropertiesDlg::OnPickCab()
{
    if (!StillMine())
        return;
    const CTrackPOD& track = view->Document().track;
    // Comparing the counts covers each way out of PickCabAndBase, including those where it stops
    // early. Filling an existing slot does not change the count, but FindOrLoadModel refreshes the
    // list for that case itself.
    const std::size_t before = track.models.CountFilled();
    PickCabAndBase();
    // A cab refused as not keyframed stays loaded too: list every model the pickers added.
    if (track.models.CountFilled() != before)
        view->RefillModelsWindow();
}

void CObjectPropertiesDlg::PickCabAndBase()
{
    QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr;
    // The guard lives inside the lambda, so the main window is disabled just while the file dialog
    // is up. An empty result means that the user cancelled.
    auto pick = [&](const char* title) -> std::optional<std::string> {
        platform::FileDialogRequest request;
        request.title = title;
        request.filter = "BIN files (*.bin)|*.bin||";
        request.defaultExtension = "bin";
        request.startFolder = Settings().modelsFolder;
        request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY;
        const MainWindowDisabled disabled(frame);
        const bool chosen = platform::OpenFileDialog(this, request);
        return chosen ? std::optional<std::string>(request.fileName) : std::nullopt;
    };
    const std::optional<std::string> cabPath = pick("Select Top-Crush Cab (keyframed) Model");
    // Checked again because the file dialog ran its own event loop, and the object may no longer
    // belong to this window.
    if (!cabPath || !StillMine())
        return;
    CTrackPOD& track = view->Document().track;
    const int cabSlot = FindOrLoadModel(*cabPath, false);
    if (cabSlot < 0)
        return;
    CTrackModel* cab = track.models.Get(cabSlot);
    std::vector<std::string> keyframes;
    // An entry without a name is skipped, so the list can be shorter than the count. The check for
    // a keyframed model below therefore uses the count itself.
    for (int n = 0; n < cab->GetAnimationNameCount(); ++n)
        if (std::optional<std::string> name = cab->GetAnimationName(n))
            keyframes.push_back(*name);
    const std::vector<std::string> frames = TopCrushFrameNames(keyframes);
    if (cab->GetAnimationNameCount() == 0) {
        ShowMessage(
            "That model is not keyframed.\n\nA top-crush cab has to be an animated (keyframed) BIN: the "
            "game picks its frame from how crushed the object is, and REFUSES TO RUN with a cab that has "
            "no frames.  Choose the keyframe BIN - the small one that names the frames - rather than one "
            "of the frames itself.",
            "Not a valid cab model", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        // Leaves before the object is changed, so it keeps its former cab.
        return;
    }
    // The frames beside a cab chosen elsewhere go with it into the Models folder.
    if (const std::string notCopied = models::KeepFramesBeside(
            track, {Settings().modelsFolder, Settings().artFolder}, *cabPath, frames);
        !notCopied.empty())
        ShowMessage(notCopied, "Model files not copied", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // Frames come from the models folder by their bare names, in any letter case
    // as the project's loader finds them; a missing or bad one is skipped. A
    // slot that holds a frame's name but not its file is filled.
    for (const std::string& frameName : frames) {
        const HeldModel held = FindHeldModel(track, frameName);
        if (held.Loaded())
            continue;
        CTrackModel* empty = held.fileless;
        const long slot = empty ? held.slot : track.models.FirstFree();
        if (slot < 0)
            continue; // no slot for a new frame; an empty one may still be filled
        const std::string joined = (std::filesystem::path(Settings().modelsFolder) / frameName).string();
        if (joined.size() > 259)
            continue;
        // If no file is found by name, the plain joined path is tried; when that cannot be read
        // either, the frame is skipped.
        const std::string path = trackart::OpenModelFile(Settings().modelsFolder, frameName).value_or(joined);
        bool opened = false;
        std::unique_ptr<CTrackModel> model = ReadModelFile(path, frameName, opened);
        if (!model)
            continue;
        const CTrackModel& record = PutModel(track, slot, empty, std::move(model));
        std::string report;
        track.LoadModelTextures(record, Settings().artFolder, report);
    }
    // Every frame is drawn as it stands now: one just read, and one held
    // before whose texture the frames beside the cab brought in. The cab is
    // drawn with its first frame; the Models window shows them all.
    for (const std::string& frameName : frames)
        if (CTrackModel* frame = track.models.Get(track.FindModel(frameName)))
            view->BuildLoadedModelMesh(*frame);
    view->BuildLoadedModelMesh(*cab);
    view->RefillModelsWindow();
    TrackObject& o = *object;
    // The object shows the new cab at once; Apply or OK keeps it, Cancel does not.
    modelsPicked = true;
    pendingEdits = true;
    o.SetCabModelName(FileTitleUpper(*cabPath));
    // A base is asked for only when the object has no model yet; a model it already has stays as
    // its base.
    if (o.GetModelName().empty()) {
        ShowMessage(
            "Now choose the BASE model.\n\nA top-crush is two objects: this animated cab, and a static "
            "base drawn under it (the flattened remains). The track format cannot store one without the "
            "other, so both are required.",
            "Top-Crush: base model", platform::MB_OK | platform::MB_ICONINFORMATION);
        if (const std::optional<std::string> basePath = pick("Select Top-Crush Base Model (required)")) {
            const int baseSlot = FindOrLoadModel(*basePath, true);
            if (baseSlot >= 0)
                o.SetModelName(FileTitleUpper(*basePath));
        }
    }
    // Done once both names are set, so that cab and base are bound in one go.
    BindObjectModels(track, o);
    // Reset stands the object on the model it has now.
    ReadModelRestHeight(ChosenTypeIndex());
    modelName = o.GetModelName();
    cabModelName = o.GetCabModelName();
    // WriteControls overwrites all the fields from the members, so what the user has typed must be
    // read into them first or it would be lost.
    ReadControls();
    WriteControls();
    ShowModelRows();
    view->Document().SetModifiedFlag();
    view->Redraw();
}
