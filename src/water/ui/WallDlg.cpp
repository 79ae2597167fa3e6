/*
 * Builds the modeless wall editor and writes each edit straight into the wall inside the host's
 * list. A control's signal reaches a handler, which stores the value, limits the bends it may have
 * upset and rewrites the point's row, then ends in AfterEdit, where the problems are collected
 * again and the host is told what to draw. Fills made by the code run under the updating flag so
 * that they are not taken for typing, and closing silences the handlers once the host has begun to
 * take the dialog down. The constructor only makes and connects the controls, so OnInitDialog has
 * to follow before the dialog shows the wall. OK and Cancel are passed on to the host, which does
 * the closing.
 */
#include "water/ui/WallDlg.h"

#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "water/WallUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shown both when a typed bend is too large and when moving a point shortens a stretch below what
// its bend needs.
constexpr const char* kBendReduced = "A bend can be at most half its stretch; it was reduced.";

// Edit id -> its spin's id.
constexpr std::pair<int, int> kSpins[] = {
    {1614, 1615}, {1616, 1617}, {1618, 1619}, {1622, 1623}, {1624, 1625}, {1626, 1627}, {1628, 1629},
    {1632, 1633}, {1634, 1635}, {1636, 1637}, {1639, 1640}, {1642, 1643}, {1644, 1645},
};

} // namespace

// Keeps a reference to the host, which must outlive the dialog, and takes ownership of the wall
// list from before the opening. No wall data is read here. A new wall counts as changed from the
// start.
CWallDlg::CWallDlg(WallDialogHost& owner, int wall, bool isNew, std::unique_ptr<CWallList> before,
                   bool modifiedBefore, QWidget* parent)
    : QDialog(parent), host(owner), wallIndex(wall), newWall(isNew), saved(std::move(before)),
      modifiedAtOpening(modifiedBefore), changed(isNew)
{
    setObjectName("253");
    setWindowTitle("Wall");
    // The id is what ties the parts together: no edit is kept as a member, and the handlers find
    // each one again through Edit(id).
    auto makeEdit = [this](int id, const char* start = "") {
        auto* edit = new QLineEdit(QString::fromUtf8(start), this);
        platform::SetControlId(edit, id);
        return edit;
    };
    auto makeButton = [this](int id, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        platform::SetControlId(button, id);
        // Enter is OK wherever the focus is, as in every other dialog.
        button->setAutoDefault(false);
        return button;
    };
    auto* grid = new QGridLayout;
    int row = 0;
    // Captures grid and row by reference, so swapping the grid pointer and setting row back to 0
    // sends later rows to another column. A spin is made only when the caller passes an edit id
    // that is in kSpins; the name and side rows pass none.
    auto addRow = [&](const char* label, QWidget* field, int editId = 0) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(field, row, 1);
        if (editId) {
            for (auto [e, s] : kSpins)
                if (e == editId) {
                    auto* spin = new platform::UpDown(this, static_cast<QLineEdit*>(field));
                    platform::SetControlId(spin, s);
                    // Wide on purpose: the real limits differ by field and are applied in OnSpin,
                    // which keeps thickness and height from going below 0 and X and Z inside the
                    // world.
                    spin->SetRange(-100000000, 100000000);
                    spin->SetDeltaHandler([this, editId](int, int delta) {
                        // OnSpin writes the new text itself, so the handler returns false and
                        // leaves the spin nothing to write.
                        OnSpin(editId, delta);
                        return false;
                    });
                    grid->addWidget(spin, row, 2);
                }
        }
        ++row;
    };
    QLineEdit* name = makeEdit(kName);
    name->setMaxLength(31);
    addRow("Name", name);
    auto* side = new QComboBox(this);
    platform::SetControlId(side, kSide);
    side->addItems({"None", "Inside", "Outside"});
    addRow("Side", side);
    addRow("Thickness (ft)", makeEdit(kThickness), kThickness);
    addRow("Height (ft)", makeEdit(kHeight), kHeight);
    auto* closed = new QCheckBox("&Closed", this);
    platform::SetControlId(closed, kClosed);
    auto* noGround = new QCheckBox("No &ground line", this);
    platform::SetControlId(noGround, kNoGroundLine);
    grid->addWidget(closed, row, 0);
    grid->addWidget(noGround, row++, 1);
    addRow("Above ground, all points (ft)", makeEdit(kAllAbove, "0.00"), kAllAbove);
    grid->addWidget(makeButton(kApplyAbove, "&Apply"), row++, 1);

    auto* points = new QListWidget(this);
    platform::SetControlId(points, kPoints);
    auto* pointGrid = new QGridLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    auto* pointsLabel = new QLabel("&Points   (number: X, Z, bend, above ground, gap; feet)", this);
    pointsLabel->setBuddy(points);
    left->addWidget(pointsLabel);
    left->addWidget(points, 1);
    left->addWidget(makeButton(kDeletePoint, "&Delete point"));
    // The wall's grid already sits in the left column, so from here addRow can fill the point
    // grid, counting its rows from 0 again. The same swap starts the shape grid further down.
    std::swap(grid, pointGrid);
    row = 0;
    addRow("X (ft)", makeEdit(kX), kX);
    addRow("Z (ft)", makeEdit(kZ), kZ);
    addRow("Bend (ft)", makeEdit(kBend), kBend);
    addRow("Above ground (ft)", makeEdit(kAbove), kAbove);
    auto* gap = new QCheckBox("Gap a&fter this point", this);
    platform::SetControlId(gap, kGap);
    grid->addWidget(gap, row++, 1);
    auto* message = new QLabel(this);
    platform::SetControlId(message, kMessage);
    message->setWordWrap(true);
    grid->addWidget(message, row++, 0, 1, 3);
    // The shape's fields make a column of their own, so that the dialog stays
    // lower than a laptop's screen.
    auto* pointColumn = new QVBoxLayout;
    pointColumn->addLayout(grid);
    pointColumn->addStretch(1);
    auto* shapeGrid = new QGridLayout;
    std::swap(grid, shapeGrid);
    row = 0;
    addRow("Start X (ft)", makeEdit(kStartX, "0.00"), kStartX);
    addRow("Start Z (ft)", makeEdit(kStartZ, "0.00"), kStartZ);
    addRow("Heading (degrees)", makeEdit(kHeading, "0"), kHeading);
    grid->addWidget(makeButton(kSetStart, "Set &Start"), row++, 1);
    addRow("Length (ft)", makeEdit(kLength, "100.00"), kLength);
    grid->addWidget(makeButton(kAddStraight, "Add s&traight"), row++, 1);
    addRow("Radius (ft)", makeEdit(kRadius, "50.00"), kRadius);
    addRow("Angle (degrees)", makeEdit(kAngle, "90"), kAngle);
    // Both radio buttons have the dialog as parent, so Qt makes them exclude each other without a
    // button group.
    auto* turnLeft = new QRadioButton("&Left", this);
    platform::SetControlId(turnLeft, kLeft);
    auto* turnRight = new QRadioButton("&Right", this);
    platform::SetControlId(turnRight, kRight);
    grid->addWidget(turnLeft, row, 0);
    grid->addWidget(turnRight, row++, 1);
    grid->addWidget(makeButton(kAddArc, "Add &arc"), row++, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addWidget(new QLabel("Problems", this));
    auto* problems = new QPlainTextEdit(this);
    platform::SetControlId(problems, kProblems);
    problems->setReadOnly(true);
    problems->setMaximumHeight(90);
    right->addWidget(problems);
    right->addStretch(1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(pointColumn, 1);
    columns->addLayout(right, 1);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    // Enter is OK wherever the focus is, as with the other buttons.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    // These six write into the wall while the user types and show the stored value again when the
    // focus leaves. The shape fields are not among them: their texts matter only when a spin or
    // their button reads them.
    for (int id : {int(kThickness), int(kHeight), int(kX), int(kZ), int(kBend), int(kAbove)}) {
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] { OnEditChange(id); });
        platform::OnKillFocus(Edit(id), [this, id] { OnKillFocus(id); });
    }
    // This field only gets its text tidied on leaving; the points change when Apply is pressed.
    platform::OnKillFocus(Edit(kAllAbove), [this] { OnKillFocus(kAllAbove); });
    // Does the bookkeeping itself instead of calling AfterEdit, so the host is not asked to redraw
    // at each letter of a name.
    connect(name, &QLineEdit::textChanged, this, [this] {
        if (updating || closing || !Wall())
            return;
        // The field's own limit counts characters, while this cut counts the bytes of the
        // converted text and stops one short of the capacity.
        Wall()->name = platform::FromQString(Edit(kName)->text()).substr(0, WallEntry::kNameCapacity - 1);
        FillProblems();
        changed = true;
    });
    // Qt sends activated only for a choice made by the user, so FillWallFields can set the index
    // without coming back here. The check boxes below use clicked for the same reason.
    connect(side, &QComboBox::activated, this, [this](int index) {
        if (updating || closing || !Wall())
            return;
        Wall()->side = std::clamp(index, 0, 2);
        AfterEdit();
    });
    connect(closed, &QCheckBox::clicked, this, [this] { OnClosed(); });
    connect(noGround, &QCheckBox::clicked, this, [this](bool on) {
        if (updating || closing || !Wall())
            return;
        Wall()->noGroundLine = on ? 1 : 0;
        AfterEdit();
    });
    connect(gap, &QCheckBox::clicked, this, [this](bool on) {
        if (updating || closing || !Point())
            return;
        Point()->gapAfter = on ? 1 : 0;
        // The row's text ends in ", gap" when the flag is set, so it has to be rewritten along
        // with the flag.
        if (QListWidgetItem* item = platform::Control<QListWidget>(this, kPoints)->item(selected))
            item->setText(platform::ToQString(PointRow(selected)));
        AfterEdit();
    });
    // Runs when the user moves in the list. The row can be -1 when nothing is current, and Point()
    // then gives null, which empties the point fields.
    connect(points, &QListWidget::currentRowChanged, this, [this](int r) {
        if (updating || closing)
            return;
        selected = r;
        SetMessage("");
        FillPointFields();
        host.WallDialogPicked(wallIndex, selected);
    });
    connect(platform::Control<QPushButton>(this, kApplyAbove), &QPushButton::clicked, this,
            [this] { OnApplyAbove(); });
    connect(platform::Control<QPushButton>(this, kDeletePoint), &QPushButton::clicked, this, [this] {
        if (closing || !Point())
            return;
        // The host deletes and refreshes the dialog. RefreshAll leaves the message label alone, so
        // an older message is cleared here.
        host.WallDialogDeletePoint(wallIndex, selected);
        SetMessage("");
    });
    connect(platform::Control<QPushButton>(this, kSetStart), &QPushButton::clicked, this,
            [this] { OnSetStart(); });
    connect(platform::Control<QPushButton>(this, kAddStraight), &QPushButton::clicked, this,
            [this] { OnAddStraight(); });
    connect(platform::Control<QPushButton>(this, kAddArc), &QPushButton::clicked, this,
            [this] { OnAddArc(); });
}

// Looked up again at every call rather than kept, because the list belongs to the host and can
// change between two events. The handlers test the result for null before they write.
WallEntry* CWallDlg::Wall()
{
    return host.HostWalls().GetWall(wallIndex);
}

// Null when nothing is selected or the index lies past the last point. The pointer leads into the
// wall's own points, so fetch it again after points were added or removed.
WallPoint* CWallDlg::Point()
{
    WallEntry* wall = Wall();
    if (!wall || selected < 0 || selected >= wall->PointCount())
        return nullptr;
    return &wall->points[std::size_t(selected)];
}

// Tells whether a stretch begins at the selected point, which decides whether a bend or a gap
// makes sense there. With four points in an open wall, indices 0 to 2 start one and 3 does not; in
// a closed wall 3 starts the stretch back to 0. A single point starts none, closed or not.
bool CWallDlg::StartsStretch() const
{
    const WallEntry* wall = const_cast<CWallDlg*>(this)->Wall();
    if (!wall || selected < 0 || selected >= wall->PointCount())
        return false;
    return selected < wall->PointCount() - 1 || (wall->closed && wall->PointCount() >= 2);
}

QLineEdit* CWallDlg::Edit(int id) const
{
    return platform::Control<QLineEdit>(this, id);
}

// Sets a field without the text counting as an edit; otherwise the formatted, rounded value would
// be parsed and stored again. The flag's earlier state is put back rather than cleared, because
// the fill methods call this while they hold the flag themselves.
void CWallDlg::SetEditText(int id, const std::string& text)
{
    const bool was = std::exchange(updating, true);
    if (QLineEdit* edit = Edit(id))
        edit->setText(platform::ToQString(text));
    updating = was;
}

std::string CWallDlg::EditText(int id) const
{
    QLineEdit* edit = Edit(id);
    return edit ? platform::FromQString(edit->text()) : std::string();
}

void CWallDlg::SetMessage(const std::string& text)
{
    if (auto* label = platform::Control<QLabel>(this, kMessage))
        label->setText(platform::ToQString(text));
}

// Places the dialog beside its frame and fills everything from the wall. The order matters: the
// starting texts replace what the spins wrote, the point list settles the selection before the
// point fields are filled from it, and the host is told the selection last.
void CWallDlg::OnInitDialog()
{
    if (newWall)
        setWindowTitle("New Wall");
    // 24 pixels in from the frame's right edge, 48 below its top, inside the
    // work area of the frame's screen.
    adjustSize();
    if (QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect f = frame->frameGeometry();
        // With the frame's right edge at 1919 and a dialog 900 wide, x is 1919 - 24 - 900 = 995.
        QPoint at(f.right() - 24 - width(), f.top() + 48);
        if (QScreen* screen = frame->screen()) {
            const QRect area = screen->availableGeometry();
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow. On an area from 0 to 1919, a dialog 2000 wide would give
            // -81 as upper bound; it becomes 0, so the dialog starts at the left edge.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
        move(at);
    }
    // The spins wrote their positions into the fields: the starting texts go in now.
    for (auto [id, text] : {std::pair{int(kAllAbove), "0.00"},
                            {int(kStartX), "0.00"},
                            {int(kStartZ), "0.00"},
                            {int(kHeading), "0"},
                            {int(kLength), "100.00"},
                            {int(kRadius), "50.00"},
                            {int(kAngle), "90"}})
        SetEditText(id, text);
    if (auto* left = platform::Control<QRadioButton>(this, kLeft))
        left->setChecked(true);
    FillWallFields();
    // FillPointList turns -1 into 0 if the wall has points, so the dialog opens on the first
    // point.
    selected = -1;
    FillPointList();
    FillPointFields();
    FillShapeControls();
    FillProblems();
    host.WallDialogPicked(wallIndex, selected);
    // Set after the fills, so that opening an existing wall never counts as a change by itself.
    changed = newWall;
}

// Copies the wall's own values into the controls. A side outside 0 to 2 is shown as "None", but
// the stored value stays as it is until the user picks one.
void CWallDlg::FillWallFields()
{
    const WallEntry* wall = Wall();
    if (!wall)
        return;
    const bool was = std::exchange(updating, true);
    Edit(kName)->setText(platform::ToQString(wall->name));
    platform::Control<QComboBox>(this, kSide)
        ->setCurrentIndex(wall->side >= 0 && wall->side <= 2 ? wall->side : 0);
    platform::Control<QCheckBox>(this, kClosed)->setChecked(wall->closed != 0);
    platform::Control<QCheckBox>(this, kNoGroundLine)->setChecked(wall->noGroundLine != 0);
    SetEditText(kThickness, walls::FormatUnits(wall->thickness));
    SetEditText(kHeight, walls::FormatUnits(wall->height));
    updating = was;
}

// Makes the list text of one point. Rows are numbered from 1 while points are indexed from 0, so
// index 0 reads "1: ...". An index outside the wall gives an empty text.
std::string CWallDlg::PointRow(int point) const
{
    const WallEntry* wall = const_cast<CWallDlg*>(this)->Wall();
    if (!wall || point < 0 || point >= wall->PointCount())
        return {};
    const WallPoint& p = wall->points[std::size_t(point)];
    return std::to_string(point + 1) + ": " + walls::FormatUnits(p.x) + ", " + walls::FormatUnits(p.z) +
           ", bend " + walls::FormatUnits(p.bend) + ", above " + walls::FormatUnits(p.aboveGround) +
           (p.gapAfter ? ", gap" : "");
}

// Rebuilds every row and brings the selection back into range. Call it before FillPointFields,
// which relies on the selection being valid.
void CWallDlg::FillPointList()
{
    const WallEntry* wall = Wall();
    auto* list = platform::Control<QListWidget>(this, kPoints);
    if (!wall || !list)
        return;
    const bool was = std::exchange(updating, true);
    // Both clear() and setCurrentRow() change the current row. The row handler must not see that,
    // or it would overwrite the selection and call the host halfway through the fill.
    const QSignalBlocker blocker(list);
    list->clear();
    for (int i = 0; i < wall->PointCount(); ++i)
        list->addItem(platform::ToQString(PointRow(i)));
    // An empty wall has no selection, no selection becomes the first point, and one past the end
    // becomes the last: index 4 in a wall of three points becomes 2.
    if (wall->PointCount() == 0)
        selected = -1;
    else if (selected < 0)
        selected = 0;
    else
        selected = std::min(selected, wall->PointCount() - 1);
    list->setCurrentRow(selected);
    updating = was;
}

// Shows the selected point, or empty, disabled fields when there is none.
void CWallDlg::FillPointFields()
{
    const WallPoint* p = Point();
    const bool was = std::exchange(updating, true);
    SetEditText(kX, p ? walls::FormatUnits(p->x) : "");
    SetEditText(kZ, p ? walls::FormatUnits(p->z) : "");
    SetEditText(kBend, p ? walls::FormatUnits(p->bend) : "");
    SetEditText(kAbove, p ? walls::FormatUnits(p->aboveGround) : "");
    auto* gap = platform::Control<QCheckBox>(this, kGap);
    gap->setChecked(p && p->gapAfter);
    const bool stretch = StartsStretch();
    // The bare numbers are the spins of the X, Z and above-ground edits, as paired in kSpins; each
    // must be enabled together with its edit.
    for (int id : {int(kX), 1623, int(kZ), 1625, int(kAbove), 1629, int(kDeletePoint)})
        platform::Control<QWidget>(this, id)->setEnabled(p != nullptr);
    // Bend and gap belong to the stretch that starts at the point, so they are disabled on the
    // last point of an open wall even though the point exists.
    for (int id : {int(kBend), 1627, int(kGap)})
        platform::Control<QWidget>(this, id)->setEnabled(stretch);
    updating = was;
}

// A start can be set only while the wall has no points, and pieces can be added only once there is
// a point to go on from. Without a wall both groups are disabled.
void CWallDlg::FillShapeControls()
{
    const WallEntry* wall = Wall();
    const bool empty = !wall || wall->PointCount() == 0;
    for (int id : {int(kSetStart), int(kStartX), 1633, int(kStartZ), 1635, int(kHeading), 1637})
        platform::Control<QWidget>(this, id)->setEnabled(wall && empty);
    for (int id : {int(kAddStraight), int(kAddArc)})
        platform::Control<QWidget>(this, id)->setEnabled(!empty);
}

void CWallDlg::FillProblems()
{
    std::string text;
    if (host.HostWalls().CollectProblems(wallIndex, text) == 0)
        text = "No problems.";
    if (auto* box = platform::Control<QPlainTextEdit>(this, kProblems))
        box->setPlainText(platform::ToQString(text));
}

// Refills the dialog after the number of points or the wall itself has changed. A negative point
// keeps the selection, and one that is too large is brought back by FillPointList. It neither
// marks a change nor calls the host; handlers here call AfterEdit afterwards for that.
void CWallDlg::RefreshAll(int point)
{
    if (closing)
        return;
    if (point >= 0)
        selected = point;
    FillWallFields();
    FillPointList();
    FillPointFields();
    FillShapeControls();
    FillProblems();
}

// The lighter refresh for a selected point whose values changed while the number of points stayed
// the same: one row is rewritten instead of the whole list.
void CWallDlg::RefreshPoint()
{
    if (closing || !Point())
        return;
    if (QListWidgetItem* item = platform::Control<QListWidget>(this, kPoints)->item(selected))
        item->setText(platform::ToQString(PointRow(selected)));
    FillPointFields();
    FillProblems();
}

// The list is filled before the host is called, because FillPointList corrects the index: -1
// becomes 0 in a wall with points, and the host gets the corrected one.
void CWallDlg::SelectPointFromView(int point)
{
    if (closing)
        return;
    selected = point;
    FillPointList();
    SetMessage("");
    FillPointFields();
    host.WallDialogPicked(wallIndex, selected);
}

// The common end of an edit. Call it only when the wall is consistent again, since the problem
// check reads the wall and the host redraws it.
void CWallDlg::AfterEdit()
{
    changed = true;
    FillProblems();
    host.WallDialogPicked(wallIndex, selected);
}

// Moving a point changes the length of the stretch that starts at it and of the one that ends at
// it, so both bends are limited again. In a closed wall of four points, point 0 is also the end of
// the stretch from point 3. changedBend is only ever raised, never cleared.
void CWallDlg::ClampBendsAround(int point, bool& changedBend)
{
    CWallList& list = host.HostWalls();
    const WallEntry* wall = Wall();
    if (!wall)
        return;
    const int n = wall->PointCount();
    // ClampBend stands left of the || so that it runs even if the flag is already true.
    changedBend = list.ClampBend(wallIndex, point) || changedBend;
    if (point > 0)
        changedBend = list.ClampBend(wallIndex, point - 1) || changedBend;
    else if (wall->closed && n >= 2)
        changedBend = list.ClampBend(wallIndex, n - 1) || changedBend;
}

// Stores what is being typed. Text that is no number leaves the wall untouched, and the field
// being typed in is rewritten only when a bend was reduced, so the user can pass through
// half-finished numbers.
void CWallDlg::OnEditChange(int id)
{
    if (updating || closing || !Wall())
        return;
    const std::optional<double> value = walls::ParseNumber(EditText(id));
    if (!value)
        return;
    WallEntry* wall = Wall();
    const double worldFeet = host.HostWalls().GetWorldFeet();
    switch (id) {
    case kThickness:
        wall->thickness = *value < 0 ? 0 : walls::FeetToUnits(*value);
        break;
    case kHeight:
        wall->height = *value < 0 ? 0 : walls::FeetToUnits(*value);
        break;
    case kX:
    case kZ: {
        WallPoint* p = Point();
        if (!p)
            return;
        // The stored position stays between 0 and the world's width while the text may still show
        // more; OnKillFocus then shows what was kept.
        const int32_t units = walls::FeetToUnits(std::clamp(*value, 0.0, worldFeet));
        (id == kX ? p->x : p->z) = units;
        bool reduced = false;
        ClampBendsAround(selected, reduced);
        if (reduced)
            SetMessage(kBendReduced);
        if (QListWidgetItem* item = platform::Control<QListWidget>(this, kPoints)->item(selected))
            item->setText(platform::ToQString(PointRow(selected)));
        // The move may have reduced this point's bend, so the bend field has to follow.
        SetEditText(kBend, walls::FormatUnits(Point()->bend));
        break;
    }
    case kBend: {
        WallPoint* p = Point();
        if (!p || !StartsStretch())
            return;
        p->bend = walls::FeetToUnits(*value);
        // By the rule in the message, 15 ft typed on a 20 ft stretch is stored as 10 ft, and the
        // field is corrected at once.
        if (host.HostWalls().ClampBend(wallIndex, selected)) {
            SetMessage(kBendReduced);
            SetEditText(kBend, walls::FormatUnits(Point()->bend));
        }
        if (QListWidgetItem* item = platform::Control<QListWidget>(this, kPoints)->item(selected))
            item->setText(platform::ToQString(PointRow(selected)));
        break;
    }
    case kAbove: {
        WallPoint* p = Point();
        if (!p)
            return;
        p->aboveGround = walls::FeetToUnits(*value);
        if (QListWidgetItem* item = platform::Control<QListWidget>(this, kPoints)->item(selected))
            item->setText(platform::ToQString(PointRow(selected)));
        break;
    }
    default:
        return;
    }
    AfterEdit();
}

// Replaces the typed text with the stored value and changes nothing in the wall. A thickness typed
// as -3 was stored as 0, and this is where the user sees it.
void CWallDlg::OnKillFocus(int id)
{
    if (closing || !Wall())
        return;
    if (id == kAllAbove) {
        // Going to units and back shows the value that Apply would store.
        if (const auto value = walls::ParseNumber(EditText(id)))
            SetEditText(id, walls::FormatUnits(walls::FeetToUnits(*value)));
        return;
    }
    QLineEdit* edit = Edit(id);
    if (!edit || !edit->isEnabled())
        return;
    const WallEntry* wall = Wall();
    const WallPoint* p = Point();
    switch (id) {
    case kThickness:
        SetEditText(id, walls::FormatUnits(wall->thickness));
        break;
    case kHeight:
        SetEditText(id, walls::FormatUnits(wall->height));
        break;
    case kX:
        if (p)
            SetEditText(id, walls::FormatUnits(p->x));
        break;
    case kZ:
        if (p)
            SetEditText(id, walls::FormatUnits(p->z));
        break;
    case kBend:
        if (p)
            SetEditText(id, walls::FormatUnits(p->bend));
        break;
    case kAbove:
        if (p)
            SetEditText(id, walls::FormatUnits(p->aboveGround));
        break;
    default:
        break;
    }
}

// Steps from the text in the field, taking unreadable text as 0: heading and angle move by 5
// degrees a step, the others by 1 ft. An angle of 90 with a delta of 2 becomes 100.
void CWallDlg::OnSpin(int editId, int delta)
{
    if (updating || closing)
        return;
    const bool degrees = editId == kHeading || editId == kAngle;
    double value = walls::ParseNumber(EditText(editId)).value_or(0.0) + (degrees ? 5.0 : 1.0) * delta;
    const double worldFeet = host.HostWalls().GetWorldFeet();
    if (editId == kThickness || editId == kHeight)
        value = std::max(value, 0.0);
    if (editId == kX || editId == kZ)
        value = std::clamp(value, 0.0, worldFeet);
    SetEditText(editId,
                degrees ? platform::FormatFixed(value, 0) : walls::FormatUnits(walls::FeetToUnits(value)));
    // SetEditText suppressed the change signal, so the edit is handed on by hand. For the shape
    // fields OnEditChange does nothing, as they have no value in the wall.
    OnEditChange(editId);
    OnKillFocus(editId);
}

void CWallDlg::OnClosed()
{
    WallEntry* wall = Wall();
    if (updating || closing || !wall)
        return;
    const bool on = platform::Control<QCheckBox>(this, kClosed)->isChecked();
    wall->closed = on ? 1 : 0;
    SetMessage("");
    // A last point lying exactly on the first would leave a closing stretch of length 0, so it is
    // removed.
    if (on && wall->PointCount() > 1) {
        const WallPoint& first = wall->points.front();
        const WallPoint& last = wall->points.back();
        if (first.x == last.x && first.z == last.z) {
            host.HostWalls().DeletePoint(wallIndex, wall->PointCount() - 1);
            FillPointList();
            SetMessage("The last point was on the first one, so it was removed.");
        }
    }
    // The deletion changed the point list, so the wall is looked up again.
    wall = Wall();
    if (wall->closed && wall->PointCount() >= 2) {
        bool reduced = false;
        // Closing creates a stretch from the last point to the first, whose bend has not been
        // limited yet. The rows are then rebuilt because a bend may have changed.
        ClampBendsAround(wall->PointCount() - 1, reduced);
        FillPointList();
    }
    FillPointFields();
    AfterEdit();
}

// Gives all points one height above ground. Empty or unreadable text counts as 0, and the field
// then shows the value really stored.
void CWallDlg::OnApplyAbove()
{
    WallEntry* wall = Wall();
    if (closing || !wall)
        return;
    const int32_t units = walls::FeetToUnits(walls::ParseNumber(EditText(kAllAbove)).value_or(0.0));
    for (WallPoint& p : wall->points)
        p.aboveGround = units;
    SetEditText(kAllAbove, walls::FormatUnits(units));
    FillPointList();
    FillPointFields();
    SetMessage("");
    AfterEdit();
}

void CWallDlg::OnSetStart()
{
    if (closing || !Wall())
        return;
    const double worldFeet = host.HostWalls().GetWorldFeet();
    const int32_t x =
        walls::FeetToUnits(std::clamp(walls::ParseNumber(EditText(kStartX)).value_or(0.0), 0.0, worldFeet));
    const int32_t z =
        walls::FeetToUnits(std::clamp(walls::ParseNumber(EditText(kStartZ)).value_or(0.0), 0.0, worldFeet));
    SetEditText(kStartX, walls::FormatUnits(x));
    SetEditText(kStartZ, walls::FormatUnits(z));
    const double heading = walls::ParseNumber(EditText(kHeading)).value_or(0.0);
    // The rounded units are turned back into feet, so the point lands where the fields now say.
    // Any result but 0 is treated as a refusal because points exist.
    if (host.HostWalls().SetStart(wallIndex, double(x) / kWallUnitsPerFoot, double(z) / kWallUnitsPerFoot,
                                  heading) != 0) {
        SetMessage("The wall already has points.");
        return;
    }
    SetMessage("");
    RefreshAll(0);
    AfterEdit();
}

void CWallDlg::OnAddStraight()
{
    if (closing || !Wall())
        return;
    const std::optional<double> length = walls::ParseNumber(EditText(kLength));
    // One wall unit is the shortest piece: 0.003 ft is 0.768 units and is refused, 0.004 ft is
    // 1.024 and passes.
    if (!length || *length * kWallUnitsPerFoot < 1.0) {
        SetMessage("The straight needs a length of at least 1/256 ft.");
        return;
    }
    if (host.HostWalls().AddStraight(wallIndex, std::min(*length, 1000000.0)) != 0) {
        // The list only reports failure, so the reason is worked out here: if there is still room
        // for a point, the world's edge must have been the cause.
        SetMessage(Wall()->PointCount() < WallEntry::kMaxPoints
                       ? "That piece would leave the world."
                       : "The straight could not be added (the wall is full).");
        return;
    }
    SetMessage("");
    RefreshAll(Wall()->PointCount() - 1);
    AfterEdit();
}

void CWallDlg::OnAddArc()
{
    if (closing || !Wall())
        return;
    const std::optional<double> radius = walls::ParseNumber(EditText(kRadius));
    // Written as a negated comparison so that a value that is not a number is refused too.
    if (!radius || !(*radius > 0)) {
        SetMessage("The arc needs a radius above 0.");
        return;
    }
    const std::optional<double> angle = walls::ParseNumber(EditText(kAngle));
    if (!angle || std::fabs(*angle) < 0.001) {
        SetMessage("The arc needs an angle above 0 degrees.");
        return;
    }
    // The sign of the typed angle is dropped and the radio buttons decide: left passes a positive
    // angle, right a negative one. Typing -90 with Left chosen therefore turns left by 90.
    const double magnitude = std::min(std::fabs(*angle), 36000.0);
    const bool turnLeft = platform::Control<QRadioButton>(this, kLeft)->isChecked();
    if (host.HostWalls().AddArc(wallIndex, std::min(*radius, 1000000.0), turnLeft ? magnitude : -magnitude) !=
        0) {
        // Counts one point per started 180 degrees: 90 and 180 need one, 270 needs two. The small
        // subtraction keeps a rounding error from adding a point at an exact multiple. The count
        // only picks the message.
        const int more = int(std::ceil(magnitude / 180.0 - 1e-9));
        SetMessage(Wall()->PointCount() + more <= WallEntry::kMaxPoints
                       ? "That piece would leave the world."
                       : "The arc could not be added (the wall would have too many points).");
        return;
    }
    SetMessage("");
    RefreshAll(Wall()->PointCount() - 1);
    AfterEdit();
}

void CWallDlg::FocusField(int id)
{
    if (QLineEdit* edit = Edit(id)) {
        edit->setFocus();
        edit->selectAll();
    }
}

// Does not call the base class: the host decides whether the wall can be kept and closes the
// dialog itself. The closing test keeps a second request from reaching it meanwhile.
void CWallDlg::accept()
{
    if (!closing)
        host.WallDialogClose(true);
}

void CWallDlg::reject()
{
    if (!closing)
        host.WallDialogClose(false);
}
