// The Program Options sheet: each page shows what the settings hold and the
// sheet writes back exactly what it shows; the pages' own behaviours; the
// range checks that keep the sheet open.

#include "app/OptionsPages.h"

#include "app/ColorComboBox.h"
#include "app/ProgramSettings.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using platform::Control;
using platform::PropertySheet;
using platform::Rgb;

namespace {

// The values are tab positions, passed to SetActivePage and Page, so their order must match the
// order of the sheet's tabs. kAdvanced stands for the page object held in pages.openGL. The enum
// is unscoped so that a value converts to int without a cast.
enum PageIndex
{
    kGeneral,
    kFolders,
    kAutosave,
    kColors,
    kAdvanced,
};

PropertySheet& Sheet(QDialog& dialog)
{
    // The cast is to a reference, so a dialog of another type throws std::bad_cast here instead of
    // handing back a null that later lines would use.
    return dynamic_cast<PropertySheet&>(dialog);
}

// The page brought to the front as a tab click brings it.
QWidget* Show(QDialog& dialog, int index)
{
    // The page is activated before it is fetched because a page other than the first is not
    // created until it is shown. Scripts that read or type into controls therefore go through this
    // helper first.
    PropertySheet& sheet = Sheet(dialog);
    // This is EXPECT and not ASSERT because the fatal macros return without a value, which does
    // not compile in a function that returns a pointer. The same holds for the other helpers with
    // a result and for the scripts that return int.
    EXPECT_TRUE(sheet.SetActivePage(index));
    return sheet.Page(index);
}

int PressOk(QDialog& dialog)
{
    // The click runs its handlers before it returns, so the result read next already tells whether
    // the sheet accepted. When a page refuses its contents the sheet stays open and the result is
    // not QDialog::Accepted.
    Control<QPushButton>(&dialog, platform::IDOK)->click();
    return dialog.result();
}

int PressCancel(QDialog& dialog)
{
    Control<QPushButton>(&dialog, platform::IDCANCEL)->click();
    return dialog.result();
}

// Works for check boxes and radio buttons alike, since both derive from QAbstractButton. A missing
// control is reported with its id and reads as not ticked, so the script carries on instead of
// using a null pointer.
bool Ticked(QWidget* page, int id)
{
    auto* button = Control<QAbstractButton>(page, id);
    EXPECT_NE(button, nullptr) << id;
    return button && button->isChecked();
}

std::string EditText(QWidget* page, int id)
{
    auto* edit = Control<QLineEdit>(page, id);
    EXPECT_NE(edit, nullptr) << id;
    return edit ? platform::FromQString(edit->text()) : std::string();
}

void SetEditText(QWidget* page, int id, const std::string& text)
{
    auto* edit = Control<QLineEdit>(page, id);
    // ASSERT is possible here because the function returns nothing. It leaves only this helper, so
    // the calling script goes on after a missing field.
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(platform::ToQString(text));
}

// Runs the sheet once with a script that plays the user and whose last press ends it. The pages
// are passed by reference, so a test reads their members after the return. Tests that expect
// message boxes or folder prompts during the script, or read the prompt history, build their own
// ScriptedPrompts instead.
int RunSheet(OptionsPages& pages, std::function<int(QDialog&)> script)
{
    platform::ScriptedPrompts prompts;
    // The expectation has to be in place before RunOptionsSheet opens the dialog, and prompts has
    // to outlive that call.
    prompts.ExpectDialog(kOptionsSheetName, std::move(script));
    return RunOptionsSheet(nullptr, pages);
}

// Every check box of the sheet with the setting behind it.
struct FlagCase
{
    const char* name;
    // A pointer to member lets one loop read or write a different field on each row, as in
    // settings.*flag.setting. The auto-save box has no row because its setting is an element of an
    // array, which such a pointer cannot name.
    int ProgramSettings::*setting;
    int page;
    // Ids are unique only within a page: 1088 is a check box on the General page and the art
    // folder field on the Folders page. An id is therefore looked up together with its page.
    int id;
    // True when a ticked box means the setting is 0. The legacy note is the one such row:
    // quietLegacyFallbackNote at 0 shows box 1375 ticked, and at 1 shows it clear.
    bool inverted;
};

const FlagCase kFlags[] = {
    {"ground boxes", &ProgramSettings::alwaysShowGroundBoxes, kGeneral, 1089, false},
    {"course", &ProgramSettings::alwaysShowCourse, kGeneral, 1087, false},
    {"objects", &ProgramSettings::alwaysShowObjects, kGeneral, 1088, false},
    {"water", &ProgramSettings::showWater, kGeneral, 1223, false},
    {"backdrop", &ProgramSettings::showBackdrop, kGeneral, 1224, false},
    {"OpenGL", &ProgramSettings::useOpenGL, kGeneral, 1307, false},
    {"keep HD art", &ProgramSettings::keepHdArtOnly, kFolders, 1341, false},
    {"allow writing", &ProgramSettings::allowWritingIntoGameFolder, kFolders, 1501, false},
    {"FPS", &ProgramSettings::displayFps, kAdvanced, 1309, false},
    {"transparency", &ProgramSettings::modelTransparency, kAdvanced, 1310, false},
    {"V-Sync", &ProgramSettings::vSync, kAdvanced, 1311, false},
    {"collider boxes", &ProgramSettings::hideColliderBoxes, kAdvanced, 1313, false},
    {"SIT units", &ProgramSettings::objectXYInSitUnits, kAdvanced, 1362, false},
    {"legacy note", &ProgramSettings::quietLegacyFallbackNote, kAdvanced, 1375, true},
    {"may go behind", &ProgramSettings::texturesWindowMayGoBehind, kAdvanced, 1424, false},
    {"traditional clicking", &ProgramSettings::traditionalClicking, kAdvanced, 1576, false},
};

// Gives a test a known start, so a flag found set afterwards can only come from the test or from
// the sheet, not from a default.
void ClearFlags(ProgramSettings& settings)
{
    for (const FlagCase& flag : kFlags)
        settings.*flag.setting = 0;
    // The auto-save switch is not in kFlags, so it is cleared by hand.
    settings.autosave[0] = 0;
}

// Settings whose every value the sheet shows differs from the defaults and from each other.
ProgramSettings DistinctSettings()
{
    // The two folders differ from the ones given to the settings the test stores into, so a path
    // that should have stayed behind shows up in the comparison.
    ProgramSettings s("/start", "/start/ormel");
    s.displaySize = 2;
    s.quality = 3;
    s.artFolder = "/data/art";
    s.modelsFolder = "/data/models";
    s.gameFolder = "/games/mtm2";
    // The first element switches auto-save on, the second picks the method (0 overwrites the
    // original, 1 uses the special file) and the third holds the minutes. The sheet does not show
    // the fourth, and 99 is there to prove that it is not carried over.
    s.autosave = {1, 0, 7, 99};
    // Eight colours are stored but the Colors page has six lists, so the last two are values that
    // must not reach the settings written to.
    s.colors = {Rgb(0, 0, 128),   Rgb(0, 128, 128), Rgb(128, 0, 0), Rgb(128, 0, 128),
                Rgb(128, 128, 0), Rgb(0, 255, 255), Rgb(1, 2, 3),   Rgb(4, 5, 6)};
    s.waterOpacity = 37;
    return s;
}

} // namespace

TEST(OptionsSheetTest, FivePagesInOrderWithOkAndCancelOnly)
{
    OptionsPages pages;
    const int result = RunSheet(pages, [](QDialog& dialog) {
        PropertySheet& sheet = Sheet(dialog);
        EXPECT_EQ(platform::FromQString(dialog.windowTitle()), "Program Options");
        // Each pair is the tab's text and the page's object name, in tab order.
        const std::pair<const char*, const char*> expected[] = {{"General", "161"},
                                                                {"Folders", "162"},
                                                                {"Auto-Save", "226"},
                                                                {"Colors", "235"},
                                                                {"Advanced", "242"}};
        EXPECT_EQ(sheet.PageCount(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(sheet.Tabs()->tabText(i).toStdString(), expected[i].first);
            EXPECT_EQ(sheet.Page(i)->objectName().toStdString(), expected[i].second);
        }
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        EXPECT_TRUE(sheet.Page(0)->IsCreated());
        // Only the front page is created when the sheet opens. PagesNeverOpenedKeepTheirValues
        // depends on this, because a page that is not created has no controls to read back.
        EXPECT_FALSE(sheet.Page(1)->IsCreated());
        int sheetButtons = 0;
        // The search covers the whole dialog, including the pages' own push buttons, so the
        // sheet's two are picked out by control id. A count of 2 also rules out a second button
        // with either id.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text().contains("Apply"))
                ADD_FAILURE() << "an Apply button";
            if (platform::ControlId(button) == platform::IDOK ||
                platform::ControlId(button) == platform::IDCANCEL)
                ++sheetButtons;
        }
        EXPECT_EQ(sheetButtons, 2);
        return PressCancel(dialog);
    });
    EXPECT_EQ(result, platform::IDCANCEL);
}

TEST(OptionsSheetTest, ControlsCarryTheirLabels)
{
    struct Label
    {
        int page;
        int id;
        const char* text;
    };
    const Label labels[] = {
        {kGeneral, 1096, "640 x 480"},
        {kGeneral, 1097, "800 x 600"},
        {kGeneral, 1098, "1024 x 768"},
        {kGeneral, 1305, "1920 x 1080"},
        {kGeneral, 1308, "Window Size"},
        {kGeneral, 1089, "Always Show Ground Boxes"},
        {kGeneral, 1087, "Always Show Course"},
        {kGeneral, 1088, "Always Show Objects"},
        {kGeneral, 1223, "Show Water"},
        {kGeneral, 1224, "Show Backdrop"},
        {kGeneral, 1307, "Use OpenGL Renderer"},
        {kFolders, 1341, "&Keep HD art only - do not write .RAW / .ACT files"},
        {kFolders, 1501, "Allow Ormel to write &generated art into the game folder"},
        {kAutosave, 1260, "Save every"},
        {kAutosave, 1262, "Overwrite original file"},
        {kAutosave, 1263, "Use special file (OrmelAuto.oml)"},
        {kColors, 1091, "Restore Defaults"},
        {kAdvanced, 1309, "Display FPS"},
        {kAdvanced, 1310, "Model Transparency"},
        {kAdvanced, 1311, "Vertical Sync (V-Sync)"},
        {kAdvanced, 1313, "Hide Collider Boxes"},
        {kAdvanced, 1362, "Object X/Y in .SIT units (half of Ormel's own)"},
        {kAdvanced, 1375, "Explain the legacy .RAW fallback when writing a pod"},
        {kAdvanced, 1424, "Let the Textures window go behind Ormel"},
        {kAdvanced, 1576, "Traditional Ormel clicking (pick the nearest object base)"},
    };
    // No sheet is run here: the controls exist, with their texts, as soon as the pages are
    // constructed.
    OptionsPages pages;
    // The array is indexed by PageIndex, so its order has to follow the enum.
    QWidget* const byIndex[] = {&pages.general, &pages.folders, &pages.autosave, &pages.colors,
                                &pages.openGL};
    for (const Label& label : labels) {
        auto* button = Control<QAbstractButton>(byIndex[label.page], label.id);
        // Stops the test at the first missing control, because the next line reads its text.
        ASSERT_NE(button, nullptr) << label.id;
        EXPECT_EQ(button->text().toStdString(), label.text) << label.id;
    }
    // The folder fields, the hidden model art field, the minutes, the opacity and its spin.
    for (int id : {1088, 1089, 1090, 1499})
        EXPECT_NE(Control<QLineEdit>(&pages.folders, id), nullptr) << id;
    // isVisible() would be false for all these controls while the page is not on screen.
    // isHidden() is true only for a widget that is itself hidden, which is what sets this field
    // apart.
    EXPECT_TRUE(Control<QLineEdit>(&pages.folders, 1090)->isHidden());
    for (int id : {1091, 1093, 1500})
        EXPECT_NE(Control<QPushButton>(&pages.folders, id), nullptr) << id;
    EXPECT_NE(Control<QLineEdit>(&pages.autosave, 1261), nullptr);
    EXPECT_NE(Control<QLineEdit>(&pages.openGL, 1403), nullptr);
    EXPECT_NE(Control<platform::UpDown>(&pages.openGL, 1404), nullptr);
    EXPECT_NE(Control<platform::Trackbar>(&pages.general, 1094), nullptr);
}

// Takes settings through the whole path: LoadOptionsPages fills the pages, each page is opened so
// its controls show the values, OK reads them back, and StoreOptionsPages writes them into
// settings built from other folders. Whatever the sheet does not own must still equal those other
// settings afterwards.
TEST(OptionsSheetTest, PagesShowTheSettingsAndWriteBackExactlyWhatTheyShow)
{
    const ProgramSettings in = DistinctSettings();
    OptionsPages pages;
    LoadOptionsPages(in, pages);
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* general = Show(dialog, kGeneral);
        // A stored displaySize of 2 is the third size, 1024 x 768, which is radio 1098.
        EXPECT_TRUE(Ticked(general, 1098));
        EXPECT_EQ(Control<platform::Trackbar>(general, 1094)->value(), 3);
        QWidget* folders = Show(dialog, kFolders);
        EXPECT_EQ(EditText(folders, 1088), "/data/art");
        EXPECT_EQ(EditText(folders, 1089), "/data/models");
        EXPECT_EQ(EditText(folders, 1499), "/games/mtm2");
        QWidget* autosave = Show(dialog, kAutosave);
        EXPECT_TRUE(Ticked(autosave, 1260));
        EXPECT_TRUE(Ticked(autosave, 1262));
        EXPECT_FALSE(Ticked(autosave, 1263));
        EXPECT_EQ(EditText(autosave, 1261), "7");
        QWidget* colors = Show(dialog, kColors);
        for (int i = 0; i < 6; ++i) {
            // The six colour lists have the ids 1 to 6, one more than the index of the colour they
            // show.
            auto* list = Control<QComboBox>(colors, i + 1);
            EXPECT_EQ(list->currentIndex(), NearestColorIndex(in.colors[static_cast<std::size_t>(i)])) << i;
        }
        QWidget* advanced = Show(dialog, kAdvanced);
        EXPECT_EQ(EditText(advanced, 1403), "37");
        EXPECT_EQ(Control<platform::UpDown>(advanced, 1404)->Pos(), 37);
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);

    // The caller stores the display size and quality itself, after comparing.
    EXPECT_EQ(pages.general.displaySize, 2);
    EXPECT_EQ(pages.general.quality, 3);

    const ProgramSettings fresh("/other", "/other/ormel");
    ProgramSettings out = fresh;
    // The loaded settings have auto-save on and the fresh ones have it off, so storing reports a
    // switch to on.
    EXPECT_EQ(StoreOptionsPages(pages, out), AutosaveSwitch::TurnedOn);
    EXPECT_EQ(out.artFolder, in.artFolder);
    EXPECT_EQ(out.modelsFolder, in.modelsFolder);
    EXPECT_EQ(out.gameFolder, in.gameFolder);
    EXPECT_EQ(out.autosave[0], 1);
    EXPECT_EQ(out.autosave[1], 0);
    EXPECT_EQ(out.autosave[2], 7);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(out.colors[i], in.colors[i]) << i;
    EXPECT_EQ(out.waterOpacity, 37);
    for (const FlagCase& flag : kFlags)
        EXPECT_EQ(out.*flag.setting, in.*flag.setting) << flag.name;

    // Everything else stays as it was.
    EXPECT_EQ(out.displaySize, fresh.displaySize);
    EXPECT_EQ(out.quality, fresh.quality);
    EXPECT_EQ(out.autosave[3], fresh.autosave[3]);
    EXPECT_EQ(out.colors[6], fresh.colors[6]);
    EXPECT_EQ(out.colors[7], fresh.colors[7]);
    EXPECT_EQ(out.podFolder, fresh.podFolder);
    EXPECT_EQ(out.sitFolder, fresh.sitFolder);
    EXPECT_EQ(out.soundFolder, fresh.soundFolder);
    EXPECT_EQ(out.bitmapsFolder, fresh.bitmapsFolder);
    EXPECT_EQ(out.patternsFilePath, fresh.patternsFilePath);
    EXPECT_EQ(out.gamma, fresh.gamma);
    EXPECT_EQ(out.gridSize, fresh.gridSize);
    EXPECT_EQ(out.fieldOfView, fresh.fieldOfView);
    EXPECT_EQ(out.showVegetation, fresh.showVegetation);
    EXPECT_EQ(out.viewDistanceMode, fresh.viewDistanceMode);
    EXPECT_EQ(out.paintSet, fresh.paintSet);
    // The same bits are masked out on both sides, so only the remaining flags are compared. The
    // two masks have to be edited together: a bit missing from one of them would make the sides
    // differ whenever that bit is set.
    EXPECT_EQ(out.PackFlags() & ~((1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) |
                                  (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) |
                                  (1u << 13) | (1u << 15) | (1u << 20)),
              fresh.PackFlags() & ~((1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) |
                                    (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) |
                                    (1u << 13) | (1u << 15) | (1u << 20)));
}

// Each box alone: it shows its own setting and OK writes that setting only.
TEST(OptionsSheetTest, EachBoxShowsAndWritesItsOwnSetting)
{
    for (const FlagCase& flag : kFlags) {
        SCOPED_TRACE(flag.name);
        ProgramSettings in("/start", "/start/ormel");
        ClearFlags(in);
        // Exactly one flag is on in each round, so a box wired to a neighbour's setting fails in
        // its own round and in the neighbour's.
        in.*flag.setting = 1;
        OptionsPages pages;
        LoadOptionsPages(in, pages);
        const int result = RunSheet(pages, [&](QDialog& dialog) {
            // The Auto-Save and Colors pages are left out because no row of kFlags lies on them.
            for (int page : {kGeneral, kFolders, kAdvanced}) {
                QWidget* shown = Show(dialog, page);
                for (const FlagCase& other : kFlags) {
                    if (other.page != page)
                        continue;
                    // Rows are told apart by address, since both references point into the same
                    // table.
                    const bool set = &other == &flag;
                    // For a plain row the box is ticked when its flag is set. For the inverted
                    // legacy note it is the reverse: in its own round true != true expects a clear
                    // box, and in the other rounds false != true expects a ticked one.
                    EXPECT_EQ(Ticked(shown, other.id), set != other.inverted) << other.name;
                }
            }
            return PressOk(dialog);
        });
        ASSERT_EQ(result, platform::IDOK);
        ProgramSettings out("/start", "/start/ormel");
        for (const FlagCase& other : kFlags)
            out.*other.setting = 5; // neither 0 nor 1: every flag must be written
        StoreOptionsPages(pages, out);
        // The stored value must be exactly 0 or 1, so a 5 left over from the preset fails as well.
        for (const FlagCase& other : kFlags)
            EXPECT_EQ(out.*other.setting, &other == &flag ? 1 : 0) << other.name;
    }
}

// The user's changes reach the settings.
TEST(OptionsSheetTest, ChangesMadeOnThePagesReachTheSettings)
{
    ProgramSettings in("/start", "/start/ormel");
    ClearFlags(in);
    in.autosave = {0, 0, 15, 0};
    OptionsPages pages;
    LoadOptionsPages(in, pages);
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* general = Show(dialog, kGeneral);
        Control<QRadioButton>(general, 1305)->click();
        Control<QCheckBox>(general, 1087)->click();
        // triggerAction moves the slider as a user's scroll does, and the page takes the new
        // quality from that. setValue would move the handle without changing the quality.
        Control<platform::Trackbar>(general, 1094)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QWidget* folders = Show(dialog, kFolders);
        SetEditText(folders, 1088, "/new/art");
        SetEditText(folders, 1499, "/new/game");
        Control<QCheckBox>(folders, 1501)->click();
        QWidget* autosave = Show(dialog, kAutosave);
        Control<QCheckBox>(autosave, 1260)->click();
        Control<QRadioButton>(autosave, 1263)->click();
        // The blanks around the number are accepted, and 30 is the highest value allowed, so this
        // also tries the upper edge.
        SetEditText(autosave, 1261, " 30 ");
        QWidget* colors = Show(dialog, kColors);
        auto* wire = Control<QComboBox>(colors, 2);
        wire->setCurrentIndex(13);
        // setCurrentIndex does not emit activated, the signal Qt keeps for a choice made by the
        // user, so the script emits it to make this count as a pick.
        Q_EMIT wire->activated(13);
        QWidget* advanced = Show(dialog, kAdvanced);
        // ClearFlags left the setting at 0, so the inverted box starts ticked. The click clears it
        // and the setting becomes 1.
        Control<QCheckBox>(advanced, 1375)->click(); // the note goes quiet
        SetEditText(advanced, 1403, "0");
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    EXPECT_EQ(pages.general.displaySize, 3);
    EXPECT_EQ(pages.general.quality, 2);

    // Starting from a copy of the loaded settings means that a value the script did not touch,
    // such as the models folder, must come out equal to in.
    ProgramSettings out = in;
    EXPECT_EQ(StoreOptionsPages(pages, out), AutosaveSwitch::TurnedOn);
    EXPECT_EQ(out.alwaysShowCourse, 1);
    EXPECT_EQ(out.artFolder, "/new/art");
    EXPECT_EQ(out.gameFolder, "/new/game");
    EXPECT_EQ(out.modelsFolder, in.modelsFolder);
    EXPECT_EQ(out.allowWritingIntoGameFolder, 1);
    EXPECT_EQ(out.autosave[0], 1);
    EXPECT_EQ(out.autosave[1], 1);
    EXPECT_EQ(out.autosave[2], 30);
    // Entry 13 was picked in list 2, which belongs to colors[1]. Its neighbour colors[0] must not
    // move.
    EXPECT_EQ(out.colors[1], Rgb(255, 0, 255));
    EXPECT_EQ(out.colors[0], in.colors[0]);
    EXPECT_EQ(out.quietLegacyFallbackNote, 1);
    EXPECT_EQ(out.waterOpacity, 0);
}

TEST(OptionsSheetTest, CancelLeavesThePagesToTheCaller)
{
    ProgramSettings in("/start", "/start/ormel");
    OptionsPages pages;
    LoadOptionsPages(in, pages);
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* folders = Show(dialog, kFolders);
        SetEditText(folders, 1088, "/typed");
        return PressCancel(dialog);
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    // The text was typed into the field only. Cancel does not read the fields back, so the page
    // member still holds the folder that was loaded.
    EXPECT_EQ(pages.folders.artFolder, in.artFolder);
}

TEST(OptionsSheetTest, PagesNeverOpenedKeepTheirValues)
{
    ProgramSettings in("/start", "/start/ormel");
    in.autosave = {1, 1, 0, 0};  // minutes only an outside edit makes
    in.colors[0] = Rgb(1, 1, 1); // not one of the list's colours
    // This lies above the 100 that the Advanced page accepts. It passes OK only because that page
    // is never opened.
    in.waterOpacity = 250;
    OptionsPages pages;
    LoadOptionsPages(in, pages);
    const int result = RunSheet(pages, [](QDialog& dialog) {
        // A page that was not created is not checked at OK, so the 0 minutes do not hold the sheet
        // open.
        EXPECT_FALSE(Sheet(dialog).Page(kAutosave)->IsCreated());
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    EXPECT_EQ(pages.autosave.minutes, 0);
    EXPECT_EQ(pages.colors.colors[0], Rgb(1, 1, 1));
    EXPECT_EQ(pages.openGL.waterOpacity, 250);
    ProgramSettings out = in;
    // Auto-save was on before and is still on, so there is no switch to report even though the
    // minutes change.
    EXPECT_EQ(StoreOptionsPages(pages, out), AutosaveSwitch::Unchanged);
    // The page keeps its 0, and StoreOptionsPages raises it to 1. Storing has its own limit
    // because a page that was never opened has not been through the sheet's range check.
    EXPECT_EQ(out.autosave[2], 1);
    EXPECT_EQ(out.colors[0], Rgb(1, 1, 1));
}

TEST(OptionsGeneralTest, ResolutionShowsOneRadioAndReadsBack)
{
    struct Case
    {
        int stored;
        int ticked;
        int readBack;
    };
    // Sizes 0 to 4 each have their own radio and read back unchanged. The values outside that
    // range, -1, 5 and 7, show the first radio, and OK then replaces them with 0.
    const Case cases[] = {{0, 1096, 0}, {1, 1097, 1}, {2, 1098, 2},  {3, 1305, 3},
                          {4, 1308, 4}, {7, 1096, 0}, {-1, 1096, 0}, {5, 1096, 0}};
    const int ids[] = {1096, 1097, 1098, 1305, 1308};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        OptionsPages pages;
        // The value goes straight into the page member, so LoadOptionsPages has no part in the
        // result.
        pages.general.displaySize = c.stored;
        const int result = RunSheet(pages, [&](QDialog& dialog) {
            QWidget* general = Show(dialog, kGeneral);
            // All five radios are checked, which proves that the others are clear as well as that
            // the right one is ticked.
            for (int id : ids)
                EXPECT_EQ(Ticked(general, id), id == c.ticked) << id;
            return PressOk(dialog);
        });
        ASSERT_EQ(result, platform::IDOK);
        EXPECT_EQ(pages.general.displaySize, c.readBack);
    }
}

TEST(OptionsGeneralTest, NoRadioTickedReadsAsTheFirstSize)
{
    OptionsPages pages;
    pages.general.displaySize = 3;
    const int result = RunSheet(pages, [](QDialog& dialog) {
        QWidget* general = Show(dialog, kGeneral);
        auto* radio = Control<QRadioButton>(general, 1305);
        // Qt does not let the ticked radio of an exclusive group be cleared directly, so the
        // exclusivity is lifted for the change and put back afterwards.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    // The result is the first size and not the 3 the page started with: with no radio ticked the
    // old value is not kept.
    EXPECT_EQ(pages.general.displaySize, 0);
}

TEST(OptionsGeneralTest, WindowSizeNeedsOpenGL)
{
    OptionsPages pages;
    // The pair contradicts itself on purpose: the window's size is chosen while OpenGL is off.
    // Showing the page has to settle it by turning OpenGL on.
    pages.general.displaySize = 4;
    pages.general.useOpenGL = 0;
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* general = Show(dialog, kGeneral);
        auto* openGL = Control<QCheckBox>(general, 1307);
        EXPECT_TRUE(openGL->isChecked());
        EXPECT_FALSE(openGL->isEnabled());
        // The page member changes as soon as the page is shown, without waiting for OK.
        EXPECT_EQ(pages.general.useOpenGL, 1);

        // Choosing a fixed size enables the box but leaves it ticked. This has to come before the
        // click on the box below, because Qt ignores click() on a disabled button.
        Control<QRadioButton>(general, 1097)->click();
        EXPECT_TRUE(openGL->isEnabled());
        EXPECT_TRUE(openGL->isChecked());

        // Back to the window's size, with the box cleared on the way.
        openGL->click();
        EXPECT_FALSE(openGL->isChecked());
        Control<QRadioButton>(general, 1308)->click();
        EXPECT_TRUE(openGL->isChecked());
        EXPECT_FALSE(openGL->isEnabled());

        // Leaving and coming back keeps the box as it was.
        Show(dialog, kFolders);
        Show(dialog, kGeneral);
        EXPECT_TRUE(openGL->isChecked());
        EXPECT_FALSE(openGL->isEnabled());
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    EXPECT_EQ(pages.general.displaySize, 4);
    EXPECT_EQ(pages.general.useOpenGL, 1);
}

TEST(OptionsGeneralTest, OtherSizesLeaveOpenGLFree)
{
    OptionsPages pages;
    pages.general.displaySize = 1;
    const int result = RunSheet(pages, [](QDialog& dialog) {
        QWidget* general = Show(dialog, kGeneral);
        auto* openGL = Control<QCheckBox>(general, 1307);
        EXPECT_TRUE(openGL->isEnabled());
        EXPECT_FALSE(openGL->isChecked());
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    EXPECT_EQ(pages.general.useOpenGL, 0);
}

TEST(OptionsGeneralTest, TheSliderRunsOneToThreeAndSetsTheQuality)
{
    OptionsPages pages;
    pages.general.quality = 2;
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        auto* slider = Control<platform::Trackbar>(Show(dialog, kGeneral), 1094);
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), 3);
        EXPECT_EQ(slider->value(), 2);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        // A scroll writes the quality into the page at once, so it can be read while the sheet is
        // still open.
        EXPECT_EQ(pages.general.quality, 3);
        slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // From 3, two single steps go through 2 to 1, the lower end of the range.
        slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(pages.general.quality, 1);
        // A position set in code is no scroll.
        slider->setValue(3);
        EXPECT_EQ(pages.general.quality, 1);
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    // The slider stands at 3 when OK is pressed, yet the quality stays 1. The page keeps the value
    // of the last scroll and does not read the slider's position at OK.
    EXPECT_EQ(pages.general.quality, 1);
}

TEST(OptionsFoldersTest, BrowseButtonsAskForTheirFolder)
{
    struct Case
    {
        int button;
        int edit;
        const char* title;
    };
    const Case cases[] = {
        {1091, 1088, "Specify location of ART folder."},
        {1093, 1089, "Specify location of MODELS folder."},
        {1500, 1499, "Specify location of game folder (the install to protect)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        OptionsPages pages;
        pages.folders.artFolder = "/a";
        pages.folders.modelsFolder = "/m";
        pages.folders.gameFolder = "/g";
        // The script queues folder prompts while the sheet is open, so the test needs the
        // ScriptedPrompts object itself and cannot use RunSheet.
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog(kOptionsSheetName, [&](QDialog& dialog) {
            QWidget* folders = Show(dialog, kFolders);
            // An empty optional plays a user who cancels the folder prompt. The field must then
            // keep its text.
            prompts.ExpectBrowseFolder(std::nullopt);
            Control<QPushButton>(folders, c.button)->click();
            EXPECT_EQ(EditText(folders, 1088), "/a");

            prompts.ExpectBrowseFolder("/chosen/folder");
            Control<QPushButton>(folders, c.button)->click();
            EXPECT_EQ(EditText(folders, c.edit), "/chosen/folder");
            return PressOk(dialog);
        });
        ASSERT_EQ(RunOptionsSheet(nullptr, pages), platform::IDOK);
        const auto& history = prompts.History();
        // The history holds the sheet first, then the cancelled folder prompt, then the answered
        // one, so entry 1 is the cancelled prompt.
        ASSERT_EQ(history.size(), 3u);
        EXPECT_EQ(history[1].kind, "folder");
        EXPECT_EQ(history[1].caption, c.title);
        // The page's address is converted to QWidget* before it becomes a void pointer. The
        // QWidget part of a derived object need not start at the object's own address, and a void
        // pointer comparison would not adjust for that.
        EXPECT_EQ(history[1].owner, static_cast<const void*>(static_cast<QWidget*>(&pages.folders)));
        EXPECT_EQ(history[1].text, "/"); // rooted at the top of the file system
        const std::string* const values[] = {&pages.folders.artFolder, &pages.folders.modelsFolder,
                                             &pages.folders.gameFolder};
        const int edits[] = {1088, 1089, 1499};
        const char* const before[] = {"/a", "/m", "/g"};
        // Only the folder that belongs to the pressed button may change. For button 1093 that
        // gives "/a", "/chosen/folder" and "/g".
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(*values[i],
                      edits[i] == c.edit ? std::string("/chosen/folder") : std::string(before[i]));
    }
}

TEST(OptionsFoldersTest, BrowsingKeepsWhatWasTypedElsewhere)
{
    OptionsPages pages;
    pages.folders.artFolder = "/a";
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog(kOptionsSheetName, [&](QDialog& dialog) {
        QWidget* folders = Show(dialog, kFolders);
        // This text and the tick below are only in the controls and not yet in the page members.
        // Putting in a picked folder must not refresh them from those older members.
        SetEditText(folders, 1499, "/typed/game");
        Control<QCheckBox>(folders, 1341)->click();
        prompts.ExpectBrowseFolder("/picked/art");
        Control<QPushButton>(folders, 1091)->click();
        EXPECT_EQ(EditText(folders, 1088), "/picked/art");
        EXPECT_EQ(EditText(folders, 1499), "/typed/game");
        EXPECT_TRUE(Ticked(folders, 1341));
        return PressOk(dialog);
    });
    ASSERT_EQ(RunOptionsSheet(nullptr, pages), platform::IDOK);
    EXPECT_EQ(pages.folders.artFolder, "/picked/art");
    EXPECT_EQ(pages.folders.gameFolder, "/typed/game");
    EXPECT_EQ(pages.folders.keepHdArtOnly, 1);
}

TEST(OptionsFoldersTest, StoredFoldersAreCutTo259Bytes)
{
    OptionsPages pages;
    pages.folders.artFolder = std::string(300, 'a');
    // Exactly at the limit, so it has to be stored whole.
    pages.folders.modelsFolder = std::string(259, 'm');
    // A two-byte character across the limit is dropped whole.
    pages.folders.gameFolder = std::string(258, 'g').append("\xC3\xA9tail");
    pages.folders.modelArtFolder = "/never/stored";
    ProgramSettings out("/start", "/start/ormel");
    StoreOptionsPages(pages, out);
    EXPECT_EQ(out.artFolder, std::string(259, 'a'));
    EXPECT_EQ(out.modelsFolder, std::string(259, 'm'));
    // The 258 letters leave room for one more byte, but the next character fills bytes 259 and
    // 260. Cutting at 259 would leave half a character, so the result ends at 258.
    EXPECT_EQ(out.gameFolder, std::string(258, 'g'));
}

TEST(OptionsAutosaveTest, MinutesAreHeldToOneToThirtyWhenStored)
{
    struct Case
    {
        int minutes;
        int stored;
    };
    const Case cases[] = {{-5, 1}, {0, 1}, {1, 1}, {15, 15}, {30, 30}, {31, 30}, {1000, 30}};
    for (const Case& c : cases) {
        OptionsPages pages;
        pages.autosave.minutes = c.minutes;
        ProgramSettings out("/start", "/start/ormel");
        // Storing is called without running a sheet, so the limits seen here belong to
        // StoreOptionsPages and not to the page's range check.
        StoreOptionsPages(pages, out);
        EXPECT_EQ(out.autosave[2], c.stored) << c.minutes;
    }
}

TEST(OptionsAutosaveTest, ReportsWhetherAutosaveWasTurnedOnOrOff)
{
    struct Case
    {
        int before;
        int after;
        AutosaveSwitch change;
    };
    const Case cases[] = {{0, 0, AutosaveSwitch::Unchanged},
                          {0, 1, AutosaveSwitch::TurnedOn},
                          {1, 0, AutosaveSwitch::TurnedOff},
                          {1, 1, AutosaveSwitch::Unchanged}};
    for (const Case& c : cases) {
        OptionsPages pages;
        pages.autosave.enabled = c.after;
        pages.autosave.method = 1;
        pages.autosave.minutes = 9;
        ProgramSettings out("/start", "/start/ormel");
        // The old state is taken from the settings and the new one from the page.
        // StoreOptionsPages therefore has to compare the two before it overwrites autosave[0].
        out.autosave[0] = c.before;
        EXPECT_EQ(StoreOptionsPages(pages, out), c.change) << c.before << "->" << c.after;
        EXPECT_EQ(out.autosave[0], c.after);
        EXPECT_EQ(out.autosave[1], 1);
        EXPECT_EQ(out.autosave[2], 9);
    }
}

TEST(OptionsAutosaveTest, NoMethodChosenShowsNeitherRadio)
{
    OptionsPages pages;
    EXPECT_EQ(pages.autosave.method, -1);
    // The page is opened below, so its minutes are checked at OK and must lie between 1 and 30 for
    // the sheet to close.
    pages.autosave.minutes = 5;
    const int result = RunSheet(pages, [](QDialog& dialog) {
        QWidget* autosave = Show(dialog, kAutosave);
        EXPECT_FALSE(Ticked(autosave, 1262));
        EXPECT_FALSE(Ticked(autosave, 1263));
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    // With neither radio ticked the method reads back as -1, unlike the display size, which falls
    // back to 0.
    EXPECT_EQ(pages.autosave.method, -1);
}

// A bad number keeps the sheet open on its page with the message, the field selected.
TEST(OptionsSheetTest, BadNumbersKeepTheSheetOpen)
{
    struct Case
    {
        int page;
        int id;
        // The text put into the field. It is refused twice, once by OK and once by a change of
        // tab, before good replaces it.
        const char* typed;
        const char* message;
        const char* good;
    };
    // Both ranges are tried just outside their ends, and the good values then prove that the ends
    // themselves are accepted. Text that is not a whole number gets the other message. So does
    // 99999999999, which is too large for a 32-bit int and so never gets as far as the range
    // check.
    const Case cases[] = {
        {kAdvanced, 1403, "101", "Please enter a number between 0 and 100.", "100"},
        {kAdvanced, 1403, "-1", "Please enter a number between 0 and 100.", "0"},
        {kAdvanced, 1403, "5%", "Please enter an integer.", "5"},
        {kAutosave, 1261, "0", "Please enter a number between 1 and 30.", "1"},
        {kAutosave, 1261, "31", "Please enter a number between 1 and 30.", "30"},
        {kAutosave, 1261, "", "Please enter an integer.", "12"},
        {kAutosave, 1261, "99999999999", "Please enter an integer.", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.id));
        OptionsPages pages;
        pages.autosave.minutes = 10;
        platform::ScriptedPrompts prompts;
        prompts.ExpectDialog(kOptionsSheetName, [&](QDialog& dialog) {
            PropertySheet& sheet = Sheet(dialog);
            QWidget* page = Show(dialog, c.page);
            SetEditText(page, c.id, c.typed);

            // Each refused attempt shows one message, so one is queued before each attempt.
            prompts.Expect("Ormel", platform::IDOK, c.message);
            EXPECT_NE(PressOk(dialog), QDialog::Accepted);
            EXPECT_EQ(sheet.ActiveIndex(), c.page);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page);
            // The whole wrong text is selected, so the user's next keystroke replaces it.
            EXPECT_EQ(Control<QLineEdit>(page, c.id)->selectedText().toStdString(), c.typed);

            // Leaving the page for another is refused the same way.
            prompts.Expect("Ormel", platform::IDOK, c.message);
            // The tab bar moves first and the sheet has to move it back, which is why both the
            // sheet's index and the tab bar's are checked afterwards.
            sheet.Tabs()->setCurrentIndex(kGeneral);
            EXPECT_EQ(sheet.ActiveIndex(), c.page);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page);

            SetEditText(page, c.id, c.good);
            return PressOk(dialog);
        });
        ASSERT_EQ(RunOptionsSheet(nullptr, pages), platform::IDOK);
        const auto& history = prompts.History();
        ASSERT_GE(history.size(), 2u);
        // Entry 0 is the sheet itself, so entry 1 is the first message.
        EXPECT_EQ(history[1].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        const int expected = std::stoi(c.good);
        EXPECT_EQ(c.page == kAdvanced ? pages.openGL.waterOpacity : pages.autosave.minutes, expected);
    }
}

TEST(OptionsColorsTest, ListsShowTheNearestColour)
{
    OptionsPages pages;
    pages.colors.colors = {Rgb(1, 1, 1),     Rgb(127, 127, 127), Rgb(0, 0, 255),
                           Rgb(250, 250, 5), Rgb(190, 190, 190), Rgb(255, 255, 255)};
    // Each index is the entry closest to the given colour. Rgb(190, 190, 190), for example, is
    // shown as entry 8 and not as white, which is entry 15.
    const int expected[] = {0, 7, 9, 14, 8, 15};
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* colors = Show(dialog, kColors);
        for (int i = 0; i < 6; ++i) {
            // Asks for the list by its own type, so a plain combo box with the right id fails too.
            // A failure skips to the next list, because the checks below would use a null pointer.
            auto* list = dynamic_cast<CColorComboBox*>(Control<QComboBox>(colors, i + 1));
            if (!list) {
                ADD_FAILURE() << "no colour list " << i + 1;
                continue;
            }
            EXPECT_EQ(list->currentIndex(), expected[i]) << i;
            EXPECT_TRUE(Control<QWidget>(colors, 1289 + i)->isHidden());
            // Each list takes its row height from a hidden control on the page, ids 1289 to 1294,
            // less 5.
            EXPECT_EQ(list->ItemHeight(), Control<QWidget>(colors, 1289 + i)->height() - 5);
        }
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    // Shown is not chosen: the colours stay as given until the user picks.
    EXPECT_EQ(pages.colors.colors[0], Rgb(1, 1, 1));
    EXPECT_EQ(pages.colors.colors[1], Rgb(127, 127, 127));
}

TEST(OptionsColorsTest, RestoreDefaultsChangesOnlyTheLists)
{
    // Blue is none of the six defaults, so a list that was not reset cannot pass by chance.
    const std::array<platform::ColorRef, 6> blue{Rgb(0, 0, 255), Rgb(0, 0, 255), Rgb(0, 0, 255),
                                                 Rgb(0, 0, 255), Rgb(0, 0, 255), Rgb(0, 0, 255)};
    const std::array<platform::ColorRef, 6> defaults{Rgb(0, 0, 0),       Rgb(0, 128, 0),
                                                     Rgb(192, 192, 192), Rgb(255, 255, 255),
                                                     Rgb(255, 255, 255), Rgb(255, 255, 0)};
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        OptionsPages pages;
        pages.colors.colors = blue;
        const int result = RunSheet(pages, [&](QDialog& dialog) {
            QWidget* colors = Show(dialog, kColors);
            Control<QPushButton>(colors, 1091)->click();
            for (int i = 0; i < 6; ++i) {
                auto* list = dynamic_cast<CColorComboBox*>(Control<QComboBox>(colors, i + 1));
                // The colour of the selected row and the list's own current colour are checked
                // separately, since both have to follow the reset.
                EXPECT_EQ(list->ItemColor(list->currentIndex()), defaults[static_cast<std::size_t>(i)]) << i;
                EXPECT_EQ(list->CurrentColor(), defaults[static_cast<std::size_t>(i)]) << i;
            }
            // The button has changed the lists but not the page member. That happens at OK, and so
            // Cancel still leaves all six blue.
            EXPECT_EQ(pages.colors.colors, blue);
            return ok ? PressOk(dialog) : PressCancel(dialog);
        });
        ASSERT_EQ(result, ok ? platform::IDOK : platform::IDCANCEL);
        EXPECT_EQ(pages.colors.colors, ok ? defaults : blue);
    }
}

TEST(OptionsOpenGLTest, TheSpinRunsZeroToHundredInStepsOfFive)
{
    OptionsPages pages;
    pages.openGL.waterOpacity = 93;
    const int result = RunSheet(pages, [&](QDialog& dialog) {
        QWidget* advanced = Show(dialog, kAdvanced);
        auto* spin = Control<platform::UpDown>(advanced, 1404);
        EXPECT_EQ(spin->Lower(), 0);
        EXPECT_EQ(spin->Upper(), 100);
        EXPECT_EQ(spin->Buddy(), Control<QLineEdit>(advanced, 1403));
        const auto arrows = spin->findChildren<QToolButton*>();
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        for (QToolButton* arrow : arrows) {
            // The arrows are told apart by their type, so the test does not depend on the order in
            // which Qt returns the children.
            if (arrow->arrowType() == Qt::UpArrow)
                up = arrow;
            else if (arrow->arrowType() == Qt::DownArrow)
                down = arrow;
        }
        EXPECT_TRUE(up && down);
        // The expectation above does not stop the script, so it ends here rather than click a null
        // button.
        if (!up || !down)
            return PressCancel(dialog);
        up->click();
        EXPECT_EQ(EditText(advanced, 1403), "98");
        // From 98 a full step would give 103, so the spin stops at 100. The two steps down then
        // start from 100 and end at 90.
        up->click();
        EXPECT_EQ(EditText(advanced, 1403), "100");
        down->click();
        down->click();
        EXPECT_EQ(EditText(advanced, 1403), "90");
        return PressOk(dialog);
    });
    ASSERT_EQ(result, platform::IDOK);
    EXPECT_EQ(pages.openGL.waterOpacity, 90);
}

TEST(OptionsSheetTest, APageLeftBehindIsCheckedAgainAtOk)
{
    OptionsPages pages;
    pages.autosave.minutes = 10;
    platform::ScriptedPrompts prompts;
    prompts.ExpectDialog(kOptionsSheetName, [&](QDialog& dialog) {
        QWidget* autosave = Show(dialog, kAutosave);
        // The Auto-Save page still holds a valid 10 here, so leaving it is allowed. The bad number
        // is typed only after the page has gone to the back.
        Show(dialog, kAdvanced);
        SetEditText(autosave, 1261, "45");
        prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 30.");
        EXPECT_NE(PressOk(dialog), QDialog::Accepted);
        // OK also checks a page opened earlier and brings the one that fails to the front, where
        // the message makes sense to the user.
        EXPECT_EQ(Sheet(dialog).ActiveIndex(), kAutosave);
        EXPECT_EQ(Sheet(dialog).Tabs()->currentIndex(), kAutosave);
        return PressCancel(dialog);
    });
    EXPECT_EQ(RunOptionsSheet(nullptr, pages), platform::IDCANCEL);
    // The refused 45 did not reach the page member, and Cancel leaves the 10 in place.
    EXPECT_EQ(pages.autosave.minutes, 10);
}

TEST(OptionsAutosaveTest, PageShowsWhereTheSpecialFileGoes)
{
    COptionsAutosave page;
    page.specialFile = "/home/ann/.local/share/Quillmoor/Ormel/OrmelAuto.oml";
    // Passing false copies the page's members into its controls. The page can do this on its own,
    // without a sheet around it.
    page.DoDataExchange(false);
    // The label is found by its object name and not by a control id, so renaming it would break
    // this lookup.
    auto* where = page.findChild<QLabel*>("specialFile");
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->text().toStdString(),
              "The special file is /home/ann/.local/share/Quillmoor/Ormel/OrmelAuto.oml");
    auto* special = Control<QRadioButton>(&page, 1263);
    ASSERT_NE(special, nullptr);
    // The path goes into the separate label, and the radio keeps its fixed text.
    EXPECT_EQ(special->text().toStdString(), "Use special file (OrmelAuto.oml)");
}
