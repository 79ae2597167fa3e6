// The frame's channels to the views, its dialog bars, the View menu, the edit
// modes, Program Options and the keys the view passes on.

#include "app/DocumentView.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "platform/NumberText.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "track/Units.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

using platform::Control;

namespace {
// Carries values between the views, the tool windows and the controls of the dialog bars. Reports
// come in through Notify, which writes a status pane or a control, or hands the value on to the
// views of the document. The height and ground box methods read the controls, let a free function
// of the same name work out the result, then write it back, and they remember the last state so
// that repeated calls end early. Text written by the frame would set off the handlers ConnectBars
// installs, so barUpdateGuard is raised around ground box writes that must not count as a user's
// edit.
const char* const kNoPaintSets =
    "No paint sets yet: mark a straight or a tile set template in the Patterns window";
} // namespace

// ---------------------------------------------------------------------------
// Channels

void COrmelFrame::PostViewSetting(int code, std::intptr_t value)
{
    for (DocumentView* view : document.Views())
        platform::PostMsg(view->Widget(), platform::WM_VIEW_SETTING, code, value);
}

void COrmelFrame::SendViewSetting(int code, std::intptr_t value)
{
    for (DocumentView* view : document.Views())
        platform::SendMsg(view->Widget(), platform::WM_VIEW_SETTING, code, value);
}

void COrmelFrame::PostViewNotify(int code, std::intptr_t value)
{
    for (DocumentView* view : document.Views())
        platform::PostMsg(view->Widget(), platform::WM_VIEW_NOTIFY, code, value);
}

void COrmelFrame::SendViewNotify(int code, std::intptr_t value)
{
    for (DocumentView* view : document.Views())
        platform::SendMsg(view->Widget(), platform::WM_VIEW_NOTIFY, code, value);
}

void COrmelFrame::NotifySelectionRect(int* rect)
{
    // The pointer travels as a plain integer and is not copied here, so the caller's rectangle
    // must stay valid until the views are done with it.
    SendViewNotify(35, reinterpret_cast<std::intptr_t>(rect));
}

void COrmelFrame::NotifyTextureName(const std::string& name)
{
    SetStatusText(ID_INDICATOR_TEXTURE, name);
}

void COrmelFrame::Notify(int code, std::intptr_t value)
{
    // The narrowed copy serves the cases that use the value here; those that pass it on to the
    // views hand over the full value.
    const int32_t v = static_cast<int32_t>(value);
    switch (code) {
    case 1001:
    case 1006:
    case 1112:
    case 1113:
        // These four codes are the sliders' own control ids, so the code doubles as the id to
        // read.
        OnSliderNotify(code);
        break;
    case 1016:
        PostViewNotify(9, value);
        break;
    case 1039:
        PostViewNotify(18, value);
        break;
    case 1078:
        PostViewNotify(20, value);
        break;
    case 1080:
        PostViewNotify(21, value);
        break;
    case 1091:
        if (PatternsWindow* patterns = ToolWindows().patterns) {
            int width = 0, height = 0;
            // Without a current pattern neither the two size spins nor message 33 change anything.
            // The spins belong to the edits 1117 and 1118, two ids below them.
            if (patterns->GetCurrentPattern(width, height)) {
                if (auto* spin = Control<platform::UpDown>(bars.textureTools, 1119))
                    spin->SetPos(width);
                if (auto* spin = Control<platform::UpDown>(bars.textureTools, 1120))
                    spin->SetPos(height);
                PostViewNotify(33, value);
            }
        }
        break;
    case 1092:
        PostViewNotify(34, value);
        break;
    case 1176:
        // Kept until the next report; OnChar takes 1 as the top value and any other number as the
        // bottom one.
        groundBoxValueInEdit = v;
        break;
    case 1177:
    case 1178: {
        const bool top = code == 1177;
        // A version 6 track shows the height as text, the other tracks as a spin position in units
        // of 256: 0x8000 becomes 128.
        if (document.track.IsVersion6Track())
            SetGroundBoxText(top, v);
        else if (auto* spin = Control<platform::UpDown>(bars.groundboxTools, top ? 1172 : 1174)) {
            // The view already knows this value; the guard keeps the edit's handler from posting
            // it back.
            barUpdateGuard = 1;
            spin->SetPos(v / 256);
            barUpdateGuard = 0;
        }
        break;
    }
    case 1196:
        SetStatusText(ID_INDICATOR_X, XStatusText(v));
        break;
    case 1197:
        SetStatusText(ID_INDICATOR_Y, YStatusText(v));
        break;
    case 1198:
        SetStatusText(ID_INDICATOR_Z, ZStatusText(v, document.track.IsVersion6Track()));
        break;
    case 1278:
        PostViewNotify(39, 0);
        break;
    case 1342:
        SendViewNotify(36, value);
        // A refresh, not a replace: a replace would put slot 0 everywhere the selected square's texture is.
        if (value == 0)
            PostViewNotify(25, 0);
        break;
    case 1343:
        PostViewNotify(22, value);
        break;
    case 1344:
        PostViewNotify(26, value);
        break;
    case 1653:
        // Bit 0x200 says that the value carries a state: the low byte is the course and bit 8 the
        // always-show flag. 0x303 gives course 3 with always-show on; without the bit the labels
        // and the lane list are refreshed and the radios stay as they are.
        if (v & 0x200)
            UpdateCourseTools(v & 0xFF, (v >> 8) & 1);
        else
            UpdateCourseTools(-1, -1);
        break;
    case 1681:
        SetStatusText(ID_INDICATOR_GROUND, GroundStatusText(v, ActiveHeightKind()));
        break;
    default:
        break;
    }
}

// Takes the position from the slider itself, drops it when it equals the last one handled, and
// otherwise updates label, setting and views. The scroll handlers, Notify and OnChar all end up
// here, so one movement may be reported twice without being posted twice.
void COrmelFrame::OnSliderNotify(int id)
{
    int slot = 0;
    QWidget* bar = bars.viewControls;
    switch (id) {
    case 1001:
        slot = 0;
        break;
    case 1006:
        slot = 1;
        break;
    case 1112:
        slot = 2;
        bar = bars.terrainTools;
        break;
    case 1113:
        slot = 3;
        bar = bars.terrainTools;
        break;
    default:
        return;
    }
    auto* slider = Control<platform::Trackbar>(bar, id);
    if (!slider)
        return;
    const int position = slider->value();
    // The remembered positions start at -1, so the first notification of a slider standing at 0 or
    // above gets through and brings the views their starting value.
    if (position == lastSlider[static_cast<std::size_t>(slot)])
        return;
    lastSlider[static_cast<std::size_t>(slot)] = position;
    ProgramSettings& s = Settings();
    switch (id) {
    case 1001:
        if (auto* label = Control<QLabel>(bars.viewControls, 1002))
            label->setText(QString::fromStdString(GammaLabel(position)));
        s.gamma = GammaFromSlider(position);
        PostViewSetting(3, position);
        break;
    case 1006:
        if (auto* label = Control<QLabel>(bars.viewControls, 1005)) {
            // The update handler of control 1006 rewrites the label when its text differs from
            // lastGridLabel, so the two are changed together.
            lastGridLabel = GridSizeLabel(position * 8);
            label->setText(QString::fromStdString(lastGridLabel));
        }
        // One slider step is 8 units: position 5 stores 40. The size is stored in the other view
        // distance modes too, but the views hear of it in mode 0 alone, where it is the distance
        // in use.
        s.gridSize = position * 8;
        if (s.viewDistanceMode == 0)
            PostViewSetting(5, s.gridSize);
        break;
    case 1112:
        PostViewSetting(16, position);
        break;
    case 1113:
        PostViewSetting(17, position);
        break;
    }
}

// ---------------------------------------------------------------------------
// Height-dependent bars

HeightKind COrmelFrame::ActiveHeightKind() const
{
    // Worked out from the track on each call. The kind the bar was last set up for is
    // lastHeightKind, and comparing the two shows that the track changed.
    const CTrackPOD& track = document.track;
    return HeightKindOf(true, static_cast<int>(track.terrain.GetMode()), track.IsVersion6Track(),
                        track.terrain.GetMaxHeight());
}

int32_t COrmelFrame::ActiveHighest() const
{
    // 0 stands for a track that is not version 6, so a change of format shows up in
    // SyncGroundBoxBar as a change of this limit.
    return document.track.IsVersion6Track() ? document.track.terrain.GetMaxHeight() : 0;
}

int COrmelFrame::BrushLimitNow() const
{
    return BrushLimit(true, static_cast<int>(document.track.terrain.GetMode()));
}

// Called from command updates, hence often: both sync methods return at once while their height
// kind or limit is unchanged. Nothing happens until both bars exist.
void COrmelFrame::SyncHeightBars()
{
    if (!bars.terrainTools || !bars.groundboxTools)
        return;
    SyncTerrainAltitude();
    SyncGroundBoxBar();
    if (TransitionsWindow* transitions = ToolWindows().transitions)
        transitions->SetHeightMode(document.track.IsVersion6Track(), document.track.terrain.GetMaxHeight());
}

void COrmelFrame::SyncTerrainAltitude()
{
    const HeightKind now = ActiveHeightKind();
    if (lastHeightKind && *lastHeightKind == now)
        return;
    auto* field = Control<QLineEdit>(bars.terrainTools, 1114);
    // Read before anything is changed, as the text is still written in the previous height kind.
    const std::string text = field ? platform::FromQString(field->text()) : std::string();
    const AltitudeSync sync = ::SyncTerrainAltitude(lastHeightKind, now, altitudes, text, terrainTool);
    // Kind and kept altitudes are stored before the field is written: writing it runs the edit's
    // handler, which may itself change altitudes.singlePoint, and a later assignment would undo
    // that.
    lastHeightKind = now;
    altitudes = sync.kept;
    if (auto* label = Control<QLabel>(bars.terrainTools, 1680);
        label && label->text() != QString::fromStdString(sync.label))
        label->setText(QString::fromStdString(sync.label));
    if (field)
        field->setToolTip(QString::fromStdString(AltitudeFieldTip(now.Version6())));
    if (sync.field)
        SetAltitudeText(*sync.field);
}

// The altitude has no number of its own; it is parsed from the field on each call, and a missing
// field counts as empty text.
int32_t COrmelFrame::GetAltitude() const
{
    auto* field = Control<QLineEdit>(bars.terrainTools, 1114);
    return ParseAltitude(field ? platform::FromQString(field->text()) : std::string(), ActiveHeightKind());
}

void COrmelFrame::SetAltitudeText(int32_t height)
{
    const HeightKind kind = ActiveHeightKind();
    // Eight-bit heights of tracks that are not version 6 are set through the spin, the others as
    // formatted text. A changed text runs the edit's handler in ConnectBars, which decides whether
    // the views are told.
    if (!kind.sixteenBit && !kind.Version6()) {
        if (auto* spin = Control<platform::UpDown>(bars.terrainTools, 1115))
            spin->SetPos(AltitudeSpinPosition(height));
        return;
    }
    if (auto* field = Control<QLineEdit>(bars.terrainTools, 1114))
        field->setText(QString::fromStdString(AltitudeText(height, kind, terrainTool)));
}

void COrmelFrame::StepAltitude(int delta)
{
    auto* field = Control<QLineEdit>(bars.terrainTools, 1114);
    const std::string text = field ? platform::FromQString(field->text()) : std::string();
    // The step starts from the text as it stands, so a height just typed is the one that is
    // stepped.
    SetAltitudeText(::StepAltitude(text, delta, ActiveHeightKind(), terrainTool));
}

void COrmelFrame::SetGroundBoxText(bool top, int32_t height)
{
    (top ? groundBoxTop : groundBoxBottom) = height;
    if (auto* field = Control<QLineEdit>(bars.groundboxTools, top ? 1171 : 1173)) {
        // The new text is the frame's own and not an edit, so posting it is left to the caller.
        // The guard is a flag and not a count: calling this while it is already raised would lower
        // it too early.
        barUpdateGuard = 1;
        field->setText(QString::fromStdString(FormatFeet(height)));
        barUpdateGuard = 0;
    }
}

void COrmelFrame::StepGroundBoxValue(bool top, int delta)
{
    const int32_t value = ::StepGroundBoxValue(top, delta, groundBoxTop, groundBoxBottom, ActiveHighest());
    SetGroundBoxText(top, value);
    // Message 31 carries the top and 30 the bottom, as in the edits' own handlers.
    PostViewNotify(top ? 31 : 30, value);
}

void COrmelFrame::SyncGroundBoxBar()
{
    const int32_t highest = ActiveHighest();
    // The last limit starts at -1 and the limit of a track that is not version 6 is 0, so the
    // first call on such a track goes on to set up the bar.
    if (highest == lastGroundBoxLimit)
        return;
    auto* topEdit = Control<QLineEdit>(bars.groundboxTools, 1171);
    auto* bottomEdit = Control<QLineEdit>(bars.groundboxTools, 1173);
    auto* topSpin = Control<platform::UpDown>(bars.groundboxTools, 1172);
    auto* bottomSpin = Control<platform::UpDown>(bars.groundboxTools, 1174);
    // The limit is not yet remembered here, so a later call tries again once the controls are
    // there.
    if (!topEdit || !bottomEdit || !topSpin || !bottomSpin)
        return;
    const GroundBoxSync sync = ::SyncGroundBoxBar(lastGroundBoxLimit, highest, groundBoxTop, groundBoxBottom,
                                                  ReadBarInt(platform::FromQString(topEdit->text())),
                                                  ReadBarInt(platform::FromQString(bottomEdit->text())));
    lastGroundBoxLimit = highest;
    if (sync.toVersion6) {
        SetDigitsOnly(topEdit, false);
        SetDigitsOnly(bottomEdit, false);
        topSpin->SetRange(-kGroundBoxV6SpinRange, kGroundBoxV6SpinRange);
        bottomSpin->SetRange(-kGroundBoxV6SpinRange, kGroundBoxV6SpinRange);
        SetGroundBoxText(true, sync.top);
        SetGroundBoxText(false, sync.bottom);
    } else if (sync.toClassic) {
        SetDigitsOnly(topEdit, true);
        SetDigitsOnly(bottomEdit, true);
        barUpdateGuard = 1;
        // The ranges come before the positions, which have to lie inside them. They are shifted by
        // one against each other, which leaves room for a top one above the bottom at both ends: 1
        // over 0 and 255 over 254.
        topSpin->SetRange(1, 255);
        bottomSpin->SetRange(0, 254);
        topSpin->SetPos(sync.topSpin);
        bottomSpin->SetPos(sync.bottomSpin);
        barUpdateGuard = 0;
    }
    groundBoxTop = sync.top;
    groundBoxBottom = sync.bottom;
    // Both values go to the views after every change of the limit, even when neither switch of
    // format applied.
    PostViewNotify(49, groundBoxTop);
    PostViewNotify(48, groundBoxBottom);
}

// ---------------------------------------------------------------------------
// Terrain tools, course tools, paint sets

void COrmelFrame::SelectTerrainTool(int tool)
{
    if (tool < 0 || tool >= kTerrainToolCount)
        return;
    // The field still shows the old tool's altitude, so it is saved under the old tool before
    // terrainTool changes. Only then can the new tool's kept altitude be written, since
    // SetAltitudeText formats for the current tool.
    KeptAltitudeOf(altitudes, terrainTool) = GetAltitude();
    terrainTool = tool;
    if (auto* button = Control<QAbstractButton>(bars.terrainTools, 1100 + tool);
        button && !button->isChecked())
        button->setChecked(true);
    SendViewSetting(10, tool);
    SetAltitudeText(KeptAltitudeOf(altitudes, tool));
    // The two brush edits and their spins, greyed for tools that work without a brush.
    for (int id = 1108; id <= 1111; ++id)
        if (QWidget* control = Control<QWidget>(bars.terrainTools, id))
            control->setEnabled(TerrainToolUsesBrush(tool));
    Settings().edit[1] = static_cast<uint8_t>(tool);
}

// A value of -1 leaves its control alone, so a call with -1 for both just brings the labels and
// the lane list in line with the track and the checked course.
void COrmelFrame::UpdateCourseTools(int course, int alwaysShow)
{
    QWidget* bar = bars.courseTools;
    if (!bar)
        return;
    if (course >= 0 && course <= 4)
        for (int i = 0; i < 5; ++i)
            if (auto* radio = Control<QRadioButton>(bar, kCourseRadioFirst + i))
                radio->setChecked(i == course);
    auto* always = Control<QCheckBox>(bar, 1086);
    if (always && (alwaysShow == 0 || alwaysShow == 1))
        always->setChecked(alwaysShow == 1);
    // Read back from the radios, because the course passed in may be -1.
    const int selected = SelectedCourse();

    const CTrackPOD& track = document.track;
    const CourseLabels labels = CourseToolLabels(CourseShowsLanes(track.raceType, track.raceRulesMode));
    if (auto* radio = Control<QRadioButton>(bar, 1081))
        radio->setText(labels.first);
    if (auto* radio = Control<QRadioButton>(bar, 1082))
        radio->setText(labels.second);
    if (always)
        always->setText(labels.always);
    const bool leadInCourse = selected >= 2 && selected <= 4;
    if (auto* list = Control<QComboBox>(bar, 1652)) {
        const int lane = leadInCourse ? track.GetLeadInLane(selected) : -1;
        const QSignalBlocker block(list);
        // Entry 0 means no lane, so lane 2 is entry 3 and lane -1 is entry 0. The list has to hold
        // at least that first entry for the clamp's bounds to be in order.
        list->setCurrentIndex(std::clamp(lane + 1, 0, list->count() - 1));
        list->setEnabled(leadInCourse);
    }
    if (QWidget* label = Control<QWidget>(bar, 1651))
        label->setEnabled(leadInCourse);
}

int COrmelFrame::SelectedCourse() const
{
    for (int i = 0; i < 5; ++i)
        if (auto* radio = Control<QRadioButton>(bars.courseTools, kCourseRadioFirst + i);
            radio && radio->isChecked())
            return i;
    return -1;
}

void COrmelFrame::RefreshPaintSets()
{
    auto* list = Control<QComboBox>(bars.rozoz, 1701);
    if (!list)
        return;
    PatternsWindow* patterns = ToolWindows().patterns;
    std::vector<std::string> names;
    if (patterns) {
        names = patterns->ListRoadSets();
        // Remembered together with the names: the update handler of the list compares it with the
        // window's count and fills the list again when they differ.
        lastPaintSetCount = patterns->RoadSetChangeCount();
    }
    const QSignalBlocker block(list);
    list->clear();
    // The names run parallel to the list's entries, so both are emptied together; while the
    // placeholder is shown no index leads to a name.
    paintSetNames.clear();
    ProgramSettings& s = Settings();
    if (names.empty()) {
        // Item data 1 marks the placeholder and 0 a real set; the list's handlers test it before
        // they use the entry.
        list->addItem(kNoPaintSets, 1);
        list->setCurrentIndex(0);
        list->setEnabled(false);
        return;
    }
    int select = -1;
    int widest = 0;
    const QFontMetrics metrics(list->font());
    for (const std::string& name : names) {
        const QString caption = platform::ToQString(patterns->GetRoadSetCaption(name));
        list->addItem(caption, 0);
        widest = std::max(widest, metrics.horizontalAdvance(caption));
        if (select < 0 && name == s.paintSet)
            select = static_cast<int>(paintSetNames.size());
        paintSetNames.push_back(name);
    }
    // This adds 28 pixels to the widest caption, so 100 becomes 128. The drop-down is widened when
    // needed and not narrowed again.
    const int wanted = widest + 2 * 2 + 16 + 8;
    if (list->view() && list->view()->minimumWidth() < wanted)
        list->view()->setMinimumWidth(wanted);
    // The stored set is not in the list: the first one is shown and stored, so that the setting
    // agrees with what the user sees. Names are cut to 39 characters, as when the user picks one.
    if (select < 0) {
        select = 0;
        s.paintSet = paintSetNames.front().substr(0, 39);
    }
    list->setCurrentIndex(select);
    list->setEnabled(true);
}
