/*
 * Builds the six tool bars without showing them and checks their controls, their start values and
 * the small helpers behind them. Each control is found by a number that is also its Qt object
 * name, so the numbers tie the builders, ApplyInitialBarState and these tests together. The usual
 * path is to build the bars, apply a ProgramSettings and read the widgets back. Building alone is
 * enough for the checks of kind, caption, icon and tip, while checks of values need the settings
 * applied first.
 */
#include "app/DialogBars.h"

#include "app/ProgramSettings.h"
#include "platform/ui/Controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using platform::Control;

namespace {

// Keeps one full set of bars for a test. The contents hold plain pointers that are valid only as
// long as the owner widget passed to every builder, so keep the Bars object alive while using
// them. Qt also needs a QApplication before the first QWidget is made.
struct Bars
{
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    DialogBarContents contents;

    Bars()
    {
        contents.viewControls = BuildViewControlsBar(owner.get());
        contents.terrainTools = BuildTerrainToolsBar(owner.get());
        contents.textureTools = BuildTextureToolsBar(owner.get());
        contents.courseTools = BuildCourseToolsBar(owner.get());
        contents.groundboxTools = BuildGroundboxToolsBar(owner.get());
        contents.rozoz = BuildRozozBar(owner.get());
    }
};

// Settings whose bar values all differ from the defaults.
ProgramSettings UnusualSettings()
{
    ProgramSettings settings;
    // Shown on the slider in tenths, so 1.3 becomes position 13.
    settings.gamma = 1.3f;
    // Shown on the slider in units of 8, so 128 becomes position 16.
    settings.gridSize = 128;
    settings.showDetailStrength = 1;
    settings.showWaterStrength = 0;
    settings.vegetationMaskWash = 1;
    settings.vegetationAids = 1;
    // wire frame, tool, orientation, curvature, -, -, width, height, paint mode, texture width, height, -
    settings.edit = {1, 6, 5, 2, 32, 0, 12, 20, 0, 7, 31, 0};
    settings.showPaintedArea = 0;
    settings.paintWidth = 9;
    return settings;
}

// Reads the visible text whatever the widget's kind. Check boxes, radio buttons and tool buttons
// all pass through the QAbstractButton branch; a slider, a combo box or a null pointer gives an
// empty string.
std::string Text(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().toStdString();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().toStdString();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text().toStdString();
    return {};
}

// Turns the bar number used in the case table into the built widget. An unknown number gives null,
// which the caller asserts against before searching the bar.
QWidget* Bar(const Bars& bars, int bar)
{
    switch (bar) {
    case 130:
        return bars.contents.viewControls;
    case 139:
        return bars.contents.terrainTools;
    case 164:
        return bars.contents.textureTools;
    case 160:
        return bars.contents.courseTools;
    case 179:
        return bars.contents.groundboxTools;
    case 256:
        return bars.contents.rozoz;
    }
    return nullptr;
}

TEST(DialogBarsTest, EveryControlHasItsIdKindAndLabel)
{
    Bars bars;
    // Names the widget class a control must have; the switch below turns each value into a cast
    // and any extra checks for that kind.
    enum Kind
    {
        Label,
        Slider,
        Push,
        Check,
        Radio,
        Tool,
        Edit,
        Spin,
        Combo,
    };
    struct Case
    {
        int bar;
        int id;
        Kind kind;
        const char* text; // null: not checked
    };
    const Case cases[] = {
        {130, 1000, Label, nullptr},
        {130, 1001, Slider, nullptr},
        {130, 1002, Label, nullptr},
        {130, 1005, Label, nullptr},
        {130, 1006, Slider, nullptr},
        {130, 1007, Push, "Level View"},
        {130, 1026, Check, "Wire Frame"},
        {130, 1384, Check, "Detail Strength"},
        {130, 1570, Check, "Water Strength"},
        {130, 1568, Check, "Veg. Mask Wash"},
        {130, 1569, Check, "Veg. Aids"},
        {130, 1668, Radio, "Grid size slider"},
        {130, 1669, Radio, "256 x 256"},
        {130, 1670, Radio, "Whole world"},
        {139, 1100, Tool, nullptr},
        {139, 1101, Tool, nullptr},
        {139, 1102, Tool, nullptr},
        {139, 1103, Tool, nullptr},
        {139, 1104, Tool, nullptr},
        {139, 1105, Tool, nullptr},
        {139, 1106, Tool, nullptr},
        {139, 1107, Tool, nullptr},
        {139, 1108, Edit, nullptr},
        {139, 1109, Spin, nullptr},
        {139, 1110, Edit, nullptr},
        {139, 1111, Spin, nullptr},
        {139, 1112, Slider, nullptr},
        {139, 1113, Slider, nullptr},
        {139, 1114, Edit, nullptr},
        {139, 1115, Spin, nullptr},
        {139, 1680, Label, "Altitude in steps"},
        {164, 1121, Check, "Paint Mode"},
        {164, 1117, Edit, nullptr},
        {164, 1119, Spin, nullptr},
        {164, 1118, Edit, nullptr},
        {164, 1120, Spin, nullptr},
        {160, 1081, Radio, "Main (0)"},
        {160, 1082, Radio, "1"},
        {160, 1083, Radio, "2"},
        {160, 1084, Radio, "3"},
        {160, 1085, Radio, "4"},
        {160, 1086, Check, "Always show main"},
        {160, 1651, Label, "Lead-in, then:"},
        {160, 1652, Combo, nullptr},
        {179, 1171, Edit, nullptr},
        {179, 1172, Spin, nullptr},
        {179, 1173, Edit, nullptr},
        {179, 1174, Spin, nullptr},
        {179, 1175, Check, "Paint Face"},
        {179, 1238, Check, "Paint Sides"},
        {179, 1239, Check, "Paint Top/Bottom"},
        {179, 1240, Check, "Paint All Faces"},
        {256, 1701, Combo, nullptr},
        {256, 1702, Check, "Show painted area"},
        {256, 1703, Label, nullptr},
        {256, 1704, Edit, nullptr},
        {256, 1705, Spin, nullptr},
    };
    for (const Case& c : cases) {
        // Adds the bar and control numbers to any failure in this pass, since the checks below are
        // shared by all rows.
        SCOPED_TRACE("bar " + std::to_string(c.bar) + " control " + std::to_string(c.id));
        QWidget* bar = Bar(bars, c.bar);
        ASSERT_NE(bar, nullptr);
        // The search goes through all descendants, so exactly one hit proves both that the control
        // exists and that its number is not used twice within the bar.
        const auto found = bar->findChildren<QWidget*>(QString::number(c.id));
        ASSERT_EQ(found.size(), 1);
        QWidget* widget = found.front();
        switch (c.kind) {
        case Label:
            EXPECT_NE(qobject_cast<QLabel*>(widget), nullptr);
            break;
        case Slider:
            // dynamic_cast works whether or not the class declares Q_OBJECT, which qobject_cast to
            // a custom type requires.
            EXPECT_NE(dynamic_cast<platform::Trackbar*>(widget), nullptr);
            break;
        case Push:
            EXPECT_NE(qobject_cast<QPushButton*>(widget), nullptr);
            break;
        case Check:
            EXPECT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
            break;
        case Radio:
            EXPECT_NE(qobject_cast<QRadioButton*>(widget), nullptr);
            break;
        case Tool: {
            auto* tool = qobject_cast<QToolButton*>(widget);
            ASSERT_NE(tool, nullptr);
            // The tools act as a radio set, so each button must be able to stay down.
            EXPECT_TRUE(tool->isCheckable());
            EXPECT_FALSE(tool->icon().isNull());
            break;
        }
        case Edit:
            EXPECT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
            break;
        case Spin: {
            auto* spin = dynamic_cast<platform::UpDown*>(widget);
            ASSERT_NE(spin, nullptr);
            // Each spin's buddy is the numbered edit just before it.
            ASSERT_NE(spin->Buddy(), nullptr);
            // The texture bar numbers both edits before both spins, so 1119 belongs to 1117 and
            // 1120 to 1118. Elsewhere edit and spin alternate, as with 1109 and 1108.
            EXPECT_EQ(platform::ControlId(spin->Buddy()), c.id == 1119 || c.id == 1120 ? c.id - 2 : c.id - 1);
            break;
        }
        case Combo: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            ASSERT_NE(combo, nullptr);
            EXPECT_FALSE(combo->isEditable());
            break;
        }
        }
        if (c.text) {
            EXPECT_EQ(Text(widget), c.text);
        }
    }

    // Labels without a number.
    auto hasLabel = [](QWidget* bar, const char* text) {
        // These captions have no number to search by, so every label in the bar is compared by its
        // exact text.
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == QString::fromLatin1(text))
                return true;
        return false;
    };
    for (const char* text : {"Width", "Height", "Orientation", "Curvature"})
        EXPECT_TRUE(hasLabel(bars.contents.terrainTools, text)) << text;
    for (const char* text : {"Width", "Height"})
        EXPECT_TRUE(hasLabel(bars.contents.textureTools, text)) << text;
    for (const char* text : {"Top", "Bottom"})
        EXPECT_TRUE(hasLabel(bars.contents.groundboxTools, text)) << text;
    EXPECT_TRUE(hasLabel(bars.contents.rozoz, "Paint with:"));

    EXPECT_FALSE(Control<QPushButton>(bars.contents.viewControls, 1007)->icon().isNull());
    // Wire frame has three settings, off, on and over the textures, and the last is shown as the
    // partly checked state.
    EXPECT_TRUE(Control<QCheckBox>(bars.contents.viewControls, 1026)->isTristate());
    auto* map = Control<QLabel>(bars.contents.viewControls, 1000);
    EXPECT_EQ(map->minimumSize(), QSize(128, 128));
}

TEST(DialogBarsTest, TerrainToolsCarryTheirTips)
{
    Bars bars;
    const std::pair<int, const char*> tips[] = {
        {1100, "Raise (add)"}, {1101, "Hill (add)"},
        {1102, "Slope (add)"}, {1103, "Mound (add)"},
        {1104, "Bumps (add)"}, {1105, "Smooth"},
        {1106, "Plane"},       {1107, "Single-point direct edit"},
    };
    for (const auto& [id, tip] : tips) {
        auto* tool = Control<QToolButton>(bars.contents.terrainTools, id);
        ASSERT_NE(tool, nullptr) << id;
        EXPECT_EQ(tool->toolTip().toStdString(), tip);
    }
    EXPECT_EQ(Control<QToolButton>(bars.contents.terrainTools, 1100)->statusTip().toStdString(),
              "Add constant value to terrain");
    EXPECT_EQ(Control<QToolButton>(bars.contents.terrainTools, 1107)->statusTip().toStdString(),
              "Direct Edit of single terrain points");

    // The tools are one radio set: choosing one clears the others.
    ApplyInitialBarState(bars.contents, UnusualSettings());
    // The settings above had tool 6 checked, so this click must also release 1106; the loop checks
    // all eight buttons to prove it.
    Control<QToolButton>(bars.contents.terrainTools, 1102)->click();
    for (int id = 1100; id <= 1107; ++id)
        EXPECT_EQ(Control<QToolButton>(bars.contents.terrainTools, id)->isChecked(), id == 1102) << id;

    for (int icon : {133, 140, 141, 142, 143, 149, 150, 151, 152})
        EXPECT_FALSE(BarIcon(icon).isNull()) << icon;
    // A number without a picture gives a null icon rather than an error. 144 lies in the gap
    // between the icons 143 and 149.
    EXPECT_TRUE(BarIcon(144).isNull());
}

TEST(DialogBarsTest, InitialStateComesFromTheSettings)
{
    Bars bars;
    const ProgramSettings settings = UnusualSettings();
    ApplyInitialBarState(bars.contents, settings);

    QWidget* view = bars.contents.viewControls;
    auto* gamma = Control<platform::Trackbar>(view, 1001);
    EXPECT_EQ(gamma->minimum(), 5);
    EXPECT_EQ(gamma->maximum(), 20);
    // 1.3f is stored slightly below 1.3, so the conversion to tenths must not cut the result down
    // to 12.
    EXPECT_EQ(gamma->value(), 13);
    EXPECT_EQ(Text(Control<QLabel>(view, 1002)), "Gamma 1.3");
    auto* grid = Control<platform::Trackbar>(view, 1006);
    EXPECT_EQ(grid->minimum(), 2);
    EXPECT_EQ(grid->maximum(), 32);
    // 128 / 8 = 16. On the same scale the slider's ends, 2 and 32, stand for grid sizes 16 and
    // 256.
    EXPECT_EQ(grid->value(), 16);
    EXPECT_EQ(Text(Control<QLabel>(view, 1005)), "Grid size 128");
    EXPECT_TRUE(Control<QCheckBox>(view, 1384)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(view, 1570)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(view, 1568)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(view, 1569)->isChecked());
    EXPECT_EQ(Control<QCheckBox>(view, 1026)->checkState(), Qt::Checked);

    QWidget* terrain = bars.contents.terrainTools;
    // The buttons are numbered in tool order from 1100, so stored tool 6 is button 1106, and no
    // other may be down.
    for (int id = 1100; id <= 1107; ++id)
        EXPECT_EQ(Control<QToolButton>(terrain, id)->isChecked(), id == 1106) << id;
    for (int spinId : {1109, 1111}) {
        auto* spin = Control<platform::UpDown>(terrain, spinId);
        EXPECT_EQ(spin->Lower(), 1);
        EXPECT_EQ(spin->Upper(), 25);
    }
    EXPECT_EQ(Text(Control<QLineEdit>(terrain, 1108)), "12");
    EXPECT_EQ(Text(Control<QLineEdit>(terrain, 1110)), "20");
    // The size edits and their spins are usable with the Plane tool; the single-point tool in the
    // next test turns all four off.
    for (int id = 1108; id <= 1111; ++id)
        EXPECT_TRUE(Control<QWidget>(terrain, id)->isEnabled()) << id;
    EXPECT_EQ(Text(Control<QLineEdit>(terrain, 1114)), "100"); // the Plane tool's start
    // The lower end is negative, so unlike the sizes this value can also be below zero.
    EXPECT_EQ(Control<platform::UpDown>(terrain, 1115)->Lower(), -255);
    EXPECT_EQ(Control<platform::UpDown>(terrain, 1115)->Upper(), 255);
    auto* orientation = Control<platform::Trackbar>(terrain, 1112);
    EXPECT_EQ(orientation->minimum(), 0);
    EXPECT_EQ(orientation->maximum(), 7);
    // Orientation comes from edit[2] and curvature from edit[3]; both are stored as slider
    // positions and need no scaling.
    EXPECT_EQ(orientation->value(), 5);
    auto* curvature = Control<platform::Trackbar>(terrain, 1113);
    EXPECT_EQ(curvature->minimum(), 0);
    EXPECT_EQ(curvature->maximum(), 6);
    EXPECT_EQ(curvature->value(), 2);

    QWidget* texture = bars.contents.textureTools;
    EXPECT_FALSE(Control<QCheckBox>(texture, 1121)->isChecked());
    // The stored sizes are filled in even though paint mode is off and the fields are disabled, so
    // they are already right when paint mode is turned on.
    EXPECT_EQ(Text(Control<QLineEdit>(texture, 1117)), "7");
    EXPECT_EQ(Text(Control<QLineEdit>(texture, 1118)), "31");
    for (int spinId : {1119, 1120}) {
        EXPECT_EQ(Control<platform::UpDown>(texture, spinId)->Lower(), 1);
        EXPECT_EQ(Control<platform::UpDown>(texture, spinId)->Upper(), 32);
    }
    for (int id : {1117, 1118, 1119, 1120})
        EXPECT_FALSE(Control<QWidget>(texture, id)->isEnabled()) << id;

    QWidget* course = bars.contents.courseTools;
    // UnusualSettings sets nothing for the course bar, so these are its plain start values: the
    // main course chosen and always shown.
    EXPECT_TRUE(Control<QRadioButton>(course, 1081)->isChecked());
    for (int id = 1082; id <= 1085; ++id)
        EXPECT_FALSE(Control<QRadioButton>(course, id)->isChecked()) << id;
    EXPECT_TRUE(Control<QCheckBox>(course, 1086)->isChecked());
    auto* leadIn = Control<QComboBox>(course, 1652);
    // Stops the test on a wrong count, because the texts below are read by index.
    ASSERT_EQ(leadIn->count(), 3);
    EXPECT_EQ(leadIn->itemText(0).toStdString(), "None");
    EXPECT_EQ(leadIn->itemText(1).toStdString(), "Lane 1");
    EXPECT_EQ(leadIn->itemText(2).toStdString(), "Lane 2");

    QWidget* boxes = bars.contents.groundboxTools;
    // The two ranges are offset by one, 1 to 255 for the top and 0 to 254 for the bottom, so even
    // the highest bottom leaves a top value above it.
    auto* top = Control<platform::UpDown>(boxes, 1172);
    EXPECT_EQ(top->Lower(), 1);
    EXPECT_EQ(top->Upper(), 255);
    // Position and edit text are checked separately because both must show the same number from
    // the start.
    EXPECT_EQ(top->Pos(), 128);
    EXPECT_EQ(Text(Control<QLineEdit>(boxes, 1171)), "128");
    auto* bottom = Control<platform::UpDown>(boxes, 1174);
    EXPECT_EQ(bottom->Lower(), 0);
    EXPECT_EQ(bottom->Upper(), 254);
    EXPECT_EQ(bottom->Pos(), 64);
    EXPECT_EQ(Text(Control<QLineEdit>(boxes, 1173)), "64");
    for (int id : {1175, 1238, 1239, 1240})
        EXPECT_FALSE(Control<QCheckBox>(boxes, id)->isChecked()) << id;

    QWidget* rozoz = bars.contents.rozoz;
    EXPECT_FALSE(Control<QCheckBox>(rozoz, 1702)->isChecked());
    auto* width = Control<platform::UpDown>(rozoz, 1705);
    EXPECT_EQ(width->Lower(), 1);
    EXPECT_EQ(width->Upper(), 16);
    // Taken from paintWidth, which is separate from the texture sizes in the edit array.
    EXPECT_EQ(width->Pos(), 9);
    EXPECT_EQ(Text(Control<QLineEdit>(rozoz, 1704)), "9");
}

TEST(DialogBarsTest, InitialStateOfOtherChoices)
{
    Bars bars;
    ProgramSettings settings = UnusualSettings();
    // Starts from the same settings as the test before and flips the choices that have another
    // branch, so both sides of each are covered.
    settings.edit[0] = 2; // wire frame over the textures
    settings.edit[1] = 7; // single-point edits
    settings.edit[8] = 1; // paint mode
    settings.showPaintedArea = 1;
    settings.showDetailStrength = 0;
    settings.showWaterStrength = 1;
    ApplyInitialBarState(bars.contents, settings);

    EXPECT_EQ(Control<QCheckBox>(bars.contents.viewControls, 1026)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(Control<QCheckBox>(bars.contents.viewControls, 1384)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(bars.contents.viewControls, 1570)->isChecked());
    EXPECT_TRUE(Control<QToolButton>(bars.contents.terrainTools, 1107)->isChecked());
    // The start value depends on the tool: 1 for single-point edits, 100 for Plane, and 32 for the
    // tools checked further down.
    EXPECT_EQ(Text(Control<QLineEdit>(bars.contents.terrainTools, 1114)), "1");
    // A single-point edit has no width or height, so all four size controls must be off.
    for (int id = 1108; id <= 1111; ++id)
        EXPECT_FALSE(Control<QWidget>(bars.contents.terrainTools, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QCheckBox>(bars.contents.textureTools, 1121)->isChecked());
    for (int id : {1117, 1118, 1119, 1120})
        EXPECT_TRUE(Control<QWidget>(bars.contents.textureTools, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QCheckBox>(bars.contents.rozoz, 1702)->isChecked());

    // The common tools start at 32 steps; a stored tool no radio has is tool 0.
    settings.edit[1] = 3;
    // Applied a second time to the same bars, so the new tool and its start value must replace
    // those of tool 7.
    ApplyInitialBarState(bars.contents, settings);
    EXPECT_EQ(Text(Control<QLineEdit>(bars.contents.terrainTools, 1114)), "32");
    EXPECT_TRUE(Control<QToolButton>(bars.contents.terrainTools, 1103)->isChecked());
    // On new bars no tool is left checked from an earlier call, so finding 1100 down shows that
    // the fallback itself chose it.
    Bars fresh;
    // Only 0 to 7 have a button. 200 must become tool 0, together with that tool's start value of
    // 32.
    settings.edit[1] = 200;
    ApplyInitialBarState(fresh.contents, settings);
    EXPECT_TRUE(Control<QToolButton>(fresh.contents.terrainTools, 1100)->isChecked());
    EXPECT_EQ(Text(Control<QLineEdit>(fresh.contents.terrainTools, 1114)), "32");
}

TEST(DialogBarsTest, GroundBoxFieldsTakeDigitsOnlyOnClassicTracks)
{
    Bars bars;
    auto* top = Control<QLineEdit>(bars.contents.groundboxTools, 1171);
    auto* bottom = Control<QLineEdit>(bars.contents.groundboxTools, 1173);
    ASSERT_NE(top->validator(), nullptr);
    ASSERT_NE(bottom->validator(), nullptr);
    // validate takes both arguments by non-const reference, so they have to be variables rather
    // than literals.
    QString text = QStringLiteral("12.5");
    int position = 0;
    // Invalid, not Intermediate, is what makes a line edit refuse the character while it is being
    // typed.
    EXPECT_EQ(top->validator()->validate(text, position), QValidator::Invalid);
    text = QStringLiteral("125");
    EXPECT_EQ(top->validator()->validate(text, position), QValidator::Acceptable);

    // Turning the rule off removes the validator entirely, so the field accepts other text such as
    // fractions.
    SetDigitsOnly(top, false);
    EXPECT_EQ(top->validator(), nullptr);
    // Asked for twice in a row, since a repeated call must leave the validator in place.
    SetDigitsOnly(top, true);
    SetDigitsOnly(top, true);
    EXPECT_NE(top->validator(), nullptr);
}

TEST(DialogBarsTest, CheckStatesMapBothWays)
{
    // Going to a check state and back must give the same number, or a setting would change merely
    // by being shown and read again.
    for (int value : {0, 1, 2})
        EXPECT_EQ(CheckStateValue(CheckStateFromValue(value)), value);
    // The stored numbers do not follow Qt's enum, where PartiallyChecked is 1 and Checked is 2, so
    // a plain cast would swap the two.
    EXPECT_EQ(CheckStateFromValue(1), Qt::Checked);
    EXPECT_EQ(CheckStateFromValue(2), Qt::PartiallyChecked);
    // A value outside 0 to 2 falls back to unchecked.
    EXPECT_EQ(CheckStateFromValue(7), Qt::Unchecked);
}

TEST(DialogBarsTest, MissingBarsAreSkipped)
{
    DialogBarContents none;
    // No bar was built for these contents, so there is nothing to compare: the test passes if the
    // call returns without touching a missing bar.
    ApplyInitialBarState(none, UnusualSettings());
    SUCCEED();
}

} // namespace

TEST(DialogBarsTest, ALongPaintSetEntryNeverWidensTheRozozBar)
{
    Bars bars;
    QWidget* bar = bars.contents.rozoz;
    auto* list = Control<QComboBox>(bar, 1701);
    ASSERT_NE(list, nullptr);
    list->addItem("Short", 1);
    // Measured with a short entry as the baseline; both hints must be the same once the long entry
    // is in, or the layout would make the bar wider.
    const int width = bar->sizeHint().width();
    const int minimum = bar->minimumSizeHint().width();
    // Emptied first so that the long entry becomes the current one, as Qt selects the first item
    // added to an empty combo box. The tip checked at the end has to follow that change.
    list->clear();
    list->addItem("No paint sets yet: mark a straight or a tile set template in the Patterns window", 1);
    EXPECT_EQ(bar->sizeHint().width(), width);
    EXPECT_EQ(bar->minimumSizeHint().width(), minimum);
    // The whole text is still there to read, as the tip.
    EXPECT_EQ(list->toolTip(), list->currentText());
}
