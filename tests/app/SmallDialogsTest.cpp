// The small pickers (track, stock icon, stock music, stock sounds), the
// statistics dialog and the frame's status text, run as the program runs
// them and answered by scripts.

#include "app/FrameStatus.h"
#include "app/KeyboardSummaryDlg.h"
#include "app/ProgramSettings.h"
#include "app/SelectTrackDlg.h"
#include "app/StatsDlg.h"
#include "app/StockIconDlg.h"
#include "app/StockMusicDlg.h"
#include "app/StockSoundsDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

using platform::Control;

namespace {

// The three pickers share this list id, but not the widget behind it: dialog 154 holds a
// QListWidget, while 206 and 190 hold a QTreeWidget. The type given to Control has to match the
// dialog being scripted.
constexpr int kList = 1045;

// accept() is virtual, so this runs the dialog's own OK handling where it has one. The result is
// read afterwards, because closing is what sets it, and the script hands it back as its answer.
int Accept(QDialog& dialog)
{
    dialog.accept();
    return dialog.result();
}

// The counterpart of Accept for closing without taking the choice; again the result is read only
// once reject() has set it.
int Reject(QDialog& dialog)
{
    dialog.reject();
    return dialog.result();
}

// The rows of a report list view as "name|description".
std::vector<std::string> Rows(const QTreeWidget* list)
{
    // Only top-level items are read, in the order shown, so a comparison with the returned vector
    // also checks the sorting. A row comes out as, for example, "FARM|Farm Road".
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back(platform::FromQString(item->text(0) + "|" + item->text(1)));
    }
    return rows;
}

int SelectedRow(const QAbstractItemView* list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    // selectedRows() counts a row only when all of its columns are selected. No selection and
    // several selected rows both give -1, so a test that expects a row number also proves that the
    // selection is single.
    return rows.size() == 1 ? rows.front().row() : -1;
}

// Restores the program settings a test changes.
struct SettingsGuard
{
    // The copy is taken when the guard is made and written back when it goes. Declare the guard
    // before any CStockMusicDlg: locals are destroyed in reverse order, and that dialog stores its
    // size in the settings in its destructor, which has to happen before the old values return.
    ProgramSettings saved = Settings();
    ~SettingsGuard() { Settings() = saved; }
};

// ---- Select Track ----

TEST(SelectTrackDlg, NothingSelectedIsOkWithNoTrack)
{
    // The script is queued before RunModal, which calls it in place of a user. The names are set
    // after construction, so the dialog can fill its list only when it is run.
    platform::ScriptedPrompts prompts;
    CSelectTrackDlg dlg(nullptr);
    dlg.names = {"Arena One", "Canyon", "Farm Road"};
    prompts.ExpectDialog("154", [](QDialog& d) {
        auto* list = Control<QListWidget>(&d, kList);
        EXPECT_EQ(d.windowTitle(), "Select Track");
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "Arena One");
        EXPECT_EQ(list->item(2)->text(), "Farm Road");
        EXPECT_TRUE(list->selectedItems().isEmpty());
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    EXPECT_EQ(dlg.chosen, -1);
}

TEST(SelectTrackDlg, OkTakesTheSelectedTrackAndCancelLeavesNone)
{
    struct Case
    {
        int select;
        bool ok;
        int result;
        int chosen;
    };
    // The first and third cases select the same row and differ only in how the dialog is closed:
    // OK gives chosen = 1, Cancel gives -1. A selection alone therefore must not reach chosen.
    for (const Case c : {Case{1, true, platform::IDOK, 1}, Case{2, true, platform::IDOK, 2},
                         Case{1, false, platform::IDCANCEL, -1}}) {
        platform::ScriptedPrompts prompts;
        CSelectTrackDlg dlg(nullptr);
        dlg.names = {"A", "B", "C"};
        prompts.ExpectDialog("154", [&](QDialog& d) {
            // setSelected changes the selection without making the item current, so the dialog has
            // to read the selected items; going by the current row would miss this choice.
            Control<QListWidget>(&d, kList)->item(c.select)->setSelected(true);
            return c.ok ? Accept(d) : Reject(d);
        });
        EXPECT_EQ(platform::RunModal(dlg), c.result);
        EXPECT_EQ(dlg.chosen, c.chosen);
    }
}

TEST(SelectTrackDlg, DoubleClickActsAsOk)
{
    platform::ScriptedPrompts prompts;
    CSelectTrackDlg dlg(nullptr);
    dlg.names = {"A", "B"};
    prompts.ExpectDialog("154", [](QDialog& d) {
        auto* list = Control<QListWidget>(&d, kList);
        list->item(1)->setSelected(true);
        // visualItemRect answers in viewport coordinates, so the event below goes to the viewport
        // and not to the list. That is also where Qt delivers real mouse events for a scrolling
        // view.
        const QPointF at = list->visualItemRect(list->item(1)).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &click);
        // Neither Accept nor Reject is called here: the result is IDOK only if the double click
        // itself closed the dialog.
        return d.result();
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    EXPECT_EQ(dlg.chosen, 1);
}

TEST(SelectTrackDlg, ListsAtMostOneHundredNamesOfAtMost31Characters)
{
    platform::ScriptedPrompts prompts;
    CSelectTrackDlg dlg(nullptr);
    for (int i = 0; i < 120; ++i)
        dlg.names.push_back("Track " + std::to_string(i));
    // The long name is put in row 0 so that it lies within the first hundred. Of the 120 names,
    // rows 0 to 99 remain, ending with "Track 99", and the 40 letters are cut to 31.
    dlg.names[0] = std::string(40, 'N');
    prompts.ExpectDialog("154", [](QDialog& d) {
        auto* list = Control<QListWidget>(&d, kList);
        EXPECT_EQ(list->count(), 100);
        EXPECT_EQ(list->item(0)->text(), QString(31, 'N'));
        EXPECT_EQ(list->item(99)->text(), "Track 99");
        return Reject(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDCANCEL);
}

// ---- Track Statistics ----

TEST(StatsDlg, ShowsEachCountInItsBoxAndTheTwoTexts)
{
    platform::ScriptedPrompts prompts;
    CStatsDlg dlg(nullptr);
    dlg.courseSegments = 12;
    dlg.groundBoxes = 34;
    dlg.models = 56;
    dlg.modelTextures = 78;
    dlg.sceneryObjects = 910;
    dlg.objectLimitText = "max 16384";
    dlg.textures = 111;
    dlg.movingObjects = 2;
    dlg.sounds = 13;
    dlg.ramps = 4;
    dlg.lights = 5;
    dlg.fogBoxes = 6;
    dlg.waterfallMists = 7;
    dlg.fogSlotsInUse = 13;
    dlg.fogTotalText = "/ 64 - 3 dropped";
    prompts.ExpectDialog("196", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Track Statistics");
        // The ids do not follow the order of the fields, so the pairs are written out:
        // courseSegments (12) belongs in 1219, groundBoxes (34) in 1221, models (56) in 1217.
        const std::vector<std::pair<int, QString>> numbers = {
            {1219, "12"}, {1221, "34"}, {1217, "56"}, {1218, "78"}, {1220, "910"}, {1216, "111"}, {1283, "2"},
            {1315, "13"}, {1282, "4"},  {1337, "5"},  {1449, "6"},  {1573, "7"},   {1574, "13"}};
        for (const auto& [id, text] : numbers) {
            auto* edit = Control<QLineEdit>(&d, id);
            // ASSERT_TRUE cannot be used in this lambda, because it returns without a value and
            // the script must return an int. The check is therefore an EXPECT followed by an if
            // that guards the pointer.
            EXPECT_TRUE(edit) << id;
            if (edit) {
                EXPECT_EQ(edit->text(), text) << id;
                EXPECT_TRUE(edit->isReadOnly()) << id;
            }
        }
        EXPECT_EQ(Control<QLabel>(&d, 1671)->text(), "max 16384");
        EXPECT_EQ(Control<QLabel>(&d, 1575)->text(), "/ 64 - 3 dropped");
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
}

TEST(StatsDlg, StartsAtZeroWithTheDefaultLimitTexts)
{
    platform::ScriptedPrompts prompts;
    CStatsDlg dlg(nullptr);
    prompts.ExpectDialog("196", [](QDialog& d) {
        // No field is set in this test, so the zeros and the two limit texts are the dialog's own
        // initial values. These are the same thirteen boxes that the previous test fills.
        for (int id : {1216, 1217, 1218, 1219, 1220, 1221, 1282, 1283, 1315, 1337, 1449, 1573, 1574})
            EXPECT_EQ(Control<QLineEdit>(&d, id)->text(), "0") << id;
        EXPECT_EQ(Control<QLabel>(&d, 1671)->text(), "max 4096");
        EXPECT_EQ(Control<QLabel>(&d, 1575)->text(), "/ 64");
        // The fixed limit captions.
        std::set<QString> captions;
        // The captions are found by their text and not by an id. The set folds equal captions into
        // one, so this proves that each text is present, not how often or where it stands.
        for (const QLabel* label : d.findChildren<QLabel*>())
            captions.insert(label->text());
        for (const char* text :
             {"max 1024", "max 249", "max 2048", "(100)", "(512)", "(max 64)", "(1 per landing)"})
            EXPECT_TRUE(captions.count(text)) << text;
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
}

// ---- Icons ----

int ClickAt(QDialog& d, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // The press goes to the dialog itself in dialog coordinates, so a point may lie outside the
    // picture or even be negative. No release follows: the pick has to happen on the press, and
    // the returned result tells whether it closed the dialog.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), d.mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &press);
    return d.result();
}

TEST(StockIconDlg, ClickPicksTheCellAndClosesAtOnce)
{
    struct Case
    {
        QPoint at;
        int column, row;
    };
    // Cells are 32 wide and 24 high, in 3 columns and 6 rows. The point (33, 25) gives 33 / 32 = 1
    // and 25 / 24 = 1. At x = 96 the division gives 3, which is held to the last column, 2;
    // negative coordinates are held to 0, each axis on its own, so (-1, 70) is still row 70 / 24 =
    // 2.
    const std::vector<Case> cases = {
        {{96, 0}, 2, 0},   // the picture's exact right edge
        {{96, 144}, 2, 5}, // right and bottom edges
        {{-4, -4}, 0, 0},  // above and left of the picture
        {{-1, 70}, 0, 2},  {{40, -1}, 1, 0}, {{0, 0}, 0, 0}, {{33, 25}, 1, 1}, {{95, 143}, 2, 5},
    };
    for (const Case& c : cases) {
        platform::ScriptedPrompts prompts;
        // A new dialog for each point, since the first pick closes it and leaves column and row
        // set.
        CStockIconDlg dlg(nullptr);
        prompts.ExpectDialog("238", [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Icons");
            return ClickAt(d, c.at);
        });
        EXPECT_EQ(platform::RunModal(dlg), platform::IDOK) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(dlg.column, c.column) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(dlg.row, c.row) << c.at.x() << "," << c.at.y();
    }
}

TEST(StockIconDlg, PictureSitsAtTheTopLeftAndOtherButtonsPickNothing)
{
    platform::ScriptedPrompts prompts;
    CStockIconDlg dlg(nullptr);
    prompts.ExpectDialog("238", [](QDialog& d) {
        auto* picture = Control<QLabel>(&d, 1046);
        EXPECT_TRUE(picture);
        if (picture) {
            EXPECT_EQ(picture->geometry(), QRect(0, 0, 96, 144));
        }
        // The point is well inside the picture, so only the button can be the reason that nothing
        // is picked. The dialog is still open afterwards and needs the Reject below; column and
        // row keep -1, which means no choice.
        ClickAt(d, {50, 50}, Qt::RightButton);
        EXPECT_TRUE(d.result() != QDialog::Accepted);
        return Reject(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDCANCEL);
    EXPECT_EQ(dlg.column, -1);
    EXPECT_EQ(dlg.row, -1);
}

TEST(StockIconDlg, SheetHasEighteenCellsOfTheirOwnColour)
{
    const QImage sheet = MakeStockIconSheet();
    ASSERT_EQ(sheet.size(), QSize(96, 144));
    std::set<QRgb> colours;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Inside the cell's border, clear of its number.
            const QRgb a = sheet.pixel(column * 32 + 2, row * 24 + 2);
            // This point is as far from the cell's bottom right corner as the first is from its
            // top left: 31 - 2 = 29 and 23 - 2 = 21. For column 1, row 1 the two pixels are (34,
            // 26) and (61, 45). Equal colours show that both belong to one cell's background.
            const QRgb b = sheet.pixel(column * 32 + 29, row * 24 + 21);
            EXPECT_EQ(a, b) << column << "," << row;
            colours.insert(a);
        }
    }
    // A set keeps equal colours once, so 18 entries for 3 x 6 cells mean that no two cells look
    // alike.
    EXPECT_EQ(colours.size(), 18u);
}

// ---- Stock Music ----

TEST(StockMusicDlg, SelectsTheNamedTrackElseTheFirst)
{
    // The name is matched with its case: "BREAK" finds row 1, but "break" finds nothing and falls
    // back to row 0. OK then takes the selected row, so an unmatched name comes back as "AZTEC"
    // and is not kept.
    const std::vector<std::pair<std::string, int>> cases = {
        {"NOT-A-TRACK", 0}, {"BREAK", 1}, {"VOODOO", 8}, {"break", 0}, {"", 0}};
    for (const auto& [name, row] : cases) {
        SettingsGuard settings;
        platform::ScriptedPrompts prompts;
        CStockMusicDlg dlg(nullptr);
        dlg.currentName = name;
        prompts.ExpectDialog("206", [&](QDialog& d) {
            auto* list = Control<QTreeWidget>(&d, kList);
            EXPECT_EQ(d.windowTitle(), "Stock Music");
            EXPECT_EQ(list->headerItem()->text(0), "Name");
            EXPECT_EQ(list->headerItem()->text(1), "Description");
            EXPECT_EQ(list->topLevelItemCount(), 9);
            EXPECT_EQ(SelectedRow(list), row) << name;
            return Accept(d);
        });
        EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
        EXPECT_EQ(dlg.currentName, row == 1 ? "BREAK" : row == 8 ? "VOODOO" : "AZTEC") << name;
    }
}

TEST(StockMusicDlg, ListsTheNineTracksWithDescriptions)
{
    SettingsGuard settings;
    platform::ScriptedPrompts prompts;
    CStockMusicDlg dlg(nullptr);
    prompts.ExpectDialog("206", [](QDialog& d) {
        const std::vector<std::string> rows = Rows(Control<QTreeWidget>(&d, kList));
        // Other tests here rely on this order by number: BREAK is row 1, SCRAP row 5 and VOODOO
        // row 8. A track added or moved changes those numbers and the count of 9 as well.
        const std::vector<std::string> expected = {"AZTEC|Excavation",
                                                   "BREAK|B'neck, C98, Torture, Arena, H'cube",
                                                   "FARM|Farm Road",
                                                   "GRAVEX|Graveyard",
                                                   "ROCKX|Heights, Outback, Pyramid",
                                                   "SCRAP|Scrapyard",
                                                   "SPLASH|Pre-race",
                                                   "SURF|Tumbleweed, Sidewinder",
                                                   "VOODOO|Voodoo Island"};
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(Control<QTreeWidget>(&d, kList)->columnWidth(0), 60);
        return Reject(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDCANCEL);
}

TEST(StockMusicDlg, OkWithoutSelectionKeepsTheNameAndDoubleClickActsAsOk)
{
    SettingsGuard settings;
    {
        platform::ScriptedPrompts prompts;
        CStockMusicDlg dlg(nullptr);
        dlg.currentName = "SURF";
        prompts.ExpectDialog("206", [](QDialog& d) {
            // The dialog opens with SURF selected, so the selection has to be cleared first;
            // otherwise OK would simply take SURF from the list and prove nothing about keeping
            // the name.
            Control<QTreeWidget>(&d, kList)->clearSelection();
            return Accept(d);
        });
        EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
        EXPECT_EQ(dlg.currentName, "SURF");
    }
    {
        platform::ScriptedPrompts prompts;
        CStockMusicDlg dlg(nullptr);
        dlg.currentName = "SURF";
        prompts.ExpectDialog("206", [](QDialog& d) {
            auto* list = Control<QTreeWidget>(&d, kList);
            list->topLevelItem(5)->setSelected(true); // single selection: SCRAP replaces SURF
            // The point is near the top of the list and is not worked out from SCRAP's row, yet
            // SCRAP is expected: a double click confirms the selected row, whatever lies under the
            // pointer.
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &click);
            return d.result();
        });
        EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
        EXPECT_EQ(dlg.currentName, "SCRAP");
    }
}

TEST(StockMusicDlg, OpensGrownAndLaysOutForItsSize)
{
    SettingsGuard settings;
    // A size of {0, 0} stands for nothing saved, so the dialog opens at its grown size. The same
    // value is passed to StockMusicOpenSize below to get the expected size.
    Settings().stockMusicSize = {0, 0};
    platform::ScriptedPrompts prompts;
    CStockMusicDlg dlg(nullptr);
    prompts.ExpectDialog("206", [&](QDialog& d) {
        auto& music = static_cast<CStockMusicDlg&>(d);
        EXPECT_TRUE(music.LayoutRecorded());
        const StockMusicTemplate& t = music.Template();
        EXPECT_GT(t.client.width, 0);
        EXPECT_GT(t.client.height, 0);
        // The list is left of the buttons, both inside the template.
        EXPECT_LE(t.list.right, t.ok.left);
        EXPECT_LE(t.ok.bottom, t.cancel.top);

        const LayoutSize opened = StockMusicOpenSize(t, {0, 0});
        EXPECT_EQ(d.size(), QSize(opened.width, opened.height));
        EXPECT_EQ(d.minimumSize(), QSize(t.window.width, t.window.height));

        auto* list = Control<QTreeWidget>(&d, kList);
        auto* ok = Control<QPushButton>(&d, platform::IDOK);
        auto* cancel = Control<QPushButton>(&d, platform::IDCANCEL);
        // The extra room is measured against the template's client area, not its outer window,
        // which serves only as the minimum size. The list takes all of dx and dy; the buttons move
        // right by dx and keep their top and so their distance from each other.
        const int dx = opened.width - t.client.width;
        const int dy = opened.height - t.client.height;
        EXPECT_EQ(list->geometry(),
                  QRect(t.list.left, t.list.top, t.list.Width() + dx, t.list.Height() + dy));
        EXPECT_EQ(ok->geometry().topLeft(), QPoint(t.ok.left + dx, t.ok.top));
        EXPECT_EQ(cancel->geometry().topLeft(), QPoint(t.cancel.left + dx, t.cancel.top));

        // A later size: the window system's resize comes as a resize event.
        const QSize later(t.client.width + 37, t.client.height + 11);
        d.resize(later);
        // Qt holds back the resize event of a widget that is not visible, so the event is sent by
        // hand and the layout runs at once.
        QResizeEvent resized(later, QSize(opened.width, opened.height));
        QCoreApplication::sendEvent(&d, &resized);
        // 37 and 11 are counted from the template again, so they replace dx and dy and are not
        // added to them. A layout that shifted the controls from their present places would drift
        // with every resize and fail here.
        EXPECT_EQ(list->geometry(),
                  QRect(t.list.left, t.list.top, t.list.Width() + 37, t.list.Height() + 11));
        EXPECT_EQ(ok->geometry().topLeft(), QPoint(t.ok.left + 37, t.ok.top));
        EXPECT_EQ(cancel->geometry().topLeft(), QPoint(t.cancel.left + 37, t.cancel.top));
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
}

TEST(StockMusicDlg, RemembersItsSizeWhenDestroyed)
{
    SettingsGuard settings;
    Settings().stockMusicSize = {0, 0};
    // Kept outside the block because it is needed after the dialog has gone. The block's end is
    // the point of the test: the size is stored by the destructor, not by OK.
    LayoutSize templateWindow;
    {
        platform::ScriptedPrompts prompts;
        CStockMusicDlg dlg(nullptr);
        prompts.ExpectDialog("206", [&](QDialog& d) {
            templateWindow = static_cast<CStockMusicDlg&>(d).Template().window;
            // Both sides are larger than the template, because a smaller saved size would be
            // refused when the second dialog opens.
            d.resize(templateWindow.width + 50, templateWindow.height + 20);
            return Accept(d);
        });
        platform::RunModal(dlg);
    }
    EXPECT_EQ(Settings().stockMusicSize.width, templateWindow.width + 50);
    EXPECT_EQ(Settings().stockMusicSize.height, templateWindow.height + 20);

    // The saved size is where it opens next time.
    {
        platform::ScriptedPrompts prompts;
        CStockMusicDlg dlg(nullptr);
        prompts.ExpectDialog("206", [&](QDialog& d) {
            EXPECT_EQ(d.size(), QSize(templateWindow.width + 50, templateWindow.height + 20));
            return Reject(d);
        });
        platform::RunModal(dlg);
    }
}

TEST(StockMusicDlg, MinimisedMaximisedOrNeverOpenedStoresNothing)
{
    SettingsGuard settings;
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        // {1, 2} is a marker too small to be taken for a real window size, so any write by the
        // dialog would show. It is set again for each state, and each dialog is destroyed in its
        // own block before the check.
        Settings().stockMusicSize = {1, 2};
        {
            platform::ScriptedPrompts prompts;
            CStockMusicDlg dlg(nullptr);
            prompts.ExpectDialog("206", [&](QDialog& d) {
                d.setWindowState(state);
                return Reject(d);
            });
            platform::RunModal(dlg);
        }
        EXPECT_EQ(Settings().stockMusicSize.width, 1) << state;
        EXPECT_EQ(Settings().stockMusicSize.height, 2) << state;
    }
    {
        // Constructed and destroyed without RunModal: such a dialog has no size worth keeping, and
        // the marker has to survive its destructor too.
        CStockMusicDlg never(nullptr);
    }
    EXPECT_EQ(Settings().stockMusicSize.width, 1);
}

TEST(StockMusicDlg, SavedSizeSmallerThanTheTemplateIsNotUsed)
{
    SettingsGuard settings;
    // Only the width is below the template, but the pair is dropped as a whole: the height of 5000
    // is not used either, and the dialog opens as if nothing had been saved.
    Settings().stockMusicSize = {50, 5000};
    platform::ScriptedPrompts prompts;
    CStockMusicDlg dlg(nullptr);
    prompts.ExpectDialog("206", [&](QDialog& d) {
        const StockMusicTemplate& t = static_cast<CStockMusicDlg&>(d).Template();
        const LayoutSize grown = StockMusicOpenSize(t, {0, 0});
        EXPECT_EQ(d.size(), QSize(grown.width, grown.height));
        return Reject(d);
    });
    platform::RunModal(dlg);
}

TEST(StockMusicDlg, SavedSizeBeyondTheScreenIsLimitedToItsWorkArea)
{
    SettingsGuard settings;
    // Unlike a size that is too small, one that is too large is not dropped but cut down on both
    // sides, so the dialog fills the available area of its screen exactly.
    Settings().stockMusicSize = {20000, 15000};
    platform::ScriptedPrompts prompts;
    CStockMusicDlg dlg(nullptr);
    prompts.ExpectDialog("206", [&](QDialog& d) {
        EXPECT_TRUE(d.screen());
        if (d.screen()) {
            EXPECT_EQ(d.size(), d.screen()->availableGeometry().size());
        }
        return Reject(d);
    });
    platform::RunModal(dlg);
}

// ---- Stock Sounds ----

TEST(StockSoundsDlg, SelectsTheLowerCasedNameAndReturnsItUpperCased)
{
    platform::ScriptedPrompts prompts;
    StockSoundsDlg dlg(nullptr);
    // Names are upper case on the caller's side and lower case in the list: "BIRD1" has to be
    // lowered to find "bird1" in row 8, and is raised again on OK.
    dlg.currentName = "BIRD1";
    prompts.ExpectDialog("190", [](QDialog& d) {
        auto* list = Control<QTreeWidget>(&d, kList);
        EXPECT_EQ(d.windowTitle(), "Stock Sounds");
        EXPECT_EQ(list->topLevelItemCount(), 155);
        EXPECT_EQ(SelectedRow(list), 8);
        EXPECT_EQ(list->topLevelItem(8)->text(0), "bird1");
        EXPECT_EQ(list->columnWidth(0), 60);
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    EXPECT_EQ(dlg.currentName, "BIRD1");
}

TEST(StockSoundsDlg, HaySelectsNullAndWithoutSelectionComesBackUpperCased)
{
    // HAY selects the NULL row in any case. With the selection cleared, OK keeps the caller's name
    // but still raises it, so "hay" comes back as "HAY".
    for (const std::string given : {"HAY", "Hay", "hay"}) {
        platform::ScriptedPrompts prompts;
        StockSoundsDlg dlg(nullptr);
        dlg.currentName = given;
        prompts.ExpectDialog("190", [](QDialog& d) {
            auto* list = Control<QTreeWidget>(&d, kList);
            EXPECT_EQ(SelectedRow(list), 0);
            EXPECT_EQ(list->topLevelItem(0)->text(0), "NULL");
            list->clearSelection();
            return Accept(d);
        });
        EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
        EXPECT_EQ(dlg.currentName, "HAY") << given;
    }
}

TEST(StockSoundsDlg, OkWithTheFirstRowSelectedGivesNull)
{
    platform::ScriptedPrompts prompts;
    StockSoundsDlg dlg(nullptr);
    dlg.currentName = "HAY";
    // Row 0 is selected when the dialog opens with HAY, and here the script leaves it so. Pressing
    // OK at once therefore turns HAY into NULL; only clearing the selection keeps the name, as in
    // the test before.
    prompts.ExpectDialog("190", Accept);
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    EXPECT_EQ(dlg.currentName, "NULL");
}

TEST(StockSoundsDlg, LoopingListsTheLoopingSounds)
{
    platform::ScriptedPrompts prompts;
    StockSoundsDlg dlg(nullptr);
    // Has to be set before RunModal, as it decides which list is shown: 16 rows here against 155
    // without it. Row numbers differ between the two lists, though NULL is row 0 in both.
    dlg.looping = 1;
    dlg.currentName = "RAIN4";
    prompts.ExpectDialog("190", [](QDialog& d) {
        auto* list = Control<QTreeWidget>(&d, kList);
        const std::vector<std::string> rows = Rows(list);
        EXPECT_EQ(rows.size(), 16u);
        EXPECT_EQ(rows.front(), "NULL|(default/none)");
        EXPECT_EQ(rows.back(), "wtr-undr|Underwater");
        EXPECT_EQ(SelectedRow(list), 11);
        // The user picks another row.
        list->setCurrentItem(list->topLevelItem(13));
        return Accept(d);
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    // The name comes from row 13, picked in the script, and not from RAIN4 in row 11, which the
    // dialog had selected on opening.
    EXPECT_EQ(dlg.currentName, "TRAIN22");
}

TEST(StockSoundsDlg, DoubleClickActsAsOk)
{
    platform::ScriptedPrompts prompts;
    StockSoundsDlg dlg(nullptr);
    dlg.currentName = "TR-HORN2";
    prompts.ExpectDialog("190", [](QDialog& d) {
        auto* list = Control<QTreeWidget>(&d, kList);
        // As in the Stock Music list, the point near the top does not choose the row; TR-HORN2 was
        // selected from currentName and is what the double click confirms.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &click);
        return d.result();
    });
    EXPECT_EQ(platform::RunModal(dlg), platform::IDOK);
    EXPECT_EQ(dlg.currentName, "TR-HORN2");
}

TEST(StockSoundsDlg, CancelLeavesTheCallersChoiceToTheCaller)
{
    platform::ScriptedPrompts prompts;
    StockSoundsDlg dlg(nullptr);
    dlg.currentName = "BIRD1";
    prompts.ExpectDialog("190", Reject);
    // Only the result is checked. What currentName holds after Cancel is not promised, so a caller
    // should look at the result before using the name.
    EXPECT_EQ(platform::RunModal(dlg), platform::IDCANCEL);
}

// ---- Status text ----

TEST(FrameStatusText, WithoutAFrameNothingHappens)
{
    SetFrameStatusText(nullptr, "nothing");
    // A plain top-level widget with a child: the search upwards ends without meeting a
    // QMainWindow, and the text is dropped without creating anything.
    QWidget alone;
    QWidget child(&alone);
    SetFrameStatusText(&child, "nothing");
    EXPECT_TRUE(alone.findChildren<QStatusBar*>().isEmpty());

    // A frame without a status bar does not get one.
    QMainWindow bare;
    QWidget view(&bare);
    SetFrameStatusText(&view, "nothing");
    // The bar is looked for with findChildren because QMainWindow::statusBar() creates one when
    // there is none, so asking through it would spoil the check.
    EXPECT_TRUE(bare.findChildren<QStatusBar*>().isEmpty());
}

TEST(FrameStatusText, SetsTheFramesMessageUntilTheNextAndEmptyClears)
{
    QMainWindow frame;
    auto* bar = new QStatusBar;
    // The frame takes ownership of the bar, and of the central widget below with its child, so
    // none of these three is deleted here.
    frame.setStatusBar(bar);
    auto* central = new QWidget;
    frame.setCentralWidget(central);
    auto* view = new QWidget(central);

    SetFrameStatusText(view, "Waterfall: 2 points - click along the edge");
    EXPECT_EQ(bar->currentMessage(), "Waterfall: 2 points - click along the edge");
    SetFrameStatusText(&frame, "Fill: done");
    EXPECT_EQ(bar->currentMessage(), "Fill: done");
    SetFrameStatusText(view, "");
    EXPECT_EQ(bar->currentMessage(), "");

    // A tool window of the frame reaches it too.
    QWidget tool(&frame, Qt::Tool);
    // The tool is a window of its own, so the search from inTool must go on through its parent to
    // the frame; stopping at the nearest window would miss the bar. Both widgets are locals
    // declared after the frame, so they are destroyed first and leave its child list before it
    // deletes its children.
    QWidget inTool(&tool);
    SetFrameStatusText(&inTool, "Ground pattern: placed");
    EXPECT_EQ(bar->currentMessage(), "Ground pattern: placed");
}

} // namespace

TEST(KeyboardSummaryDlg, EveryKeyOfThePictureIsWhole)
{
    const KeyPictureLayout layout = KeyboardKeyLayout();
    // An ASSERT, since with an empty list the loop below would pass without checking a key.
    ASSERT_EQ(layout.keys.size(), 18u);
    for (const KeyPictureLayout::Key& key : layout.keys) {
        EXPECT_GE(key.left, 0) << key.label;
        EXPECT_GE(key.top, 0) << key.label;
        // The outline takes the pixel after the key's last one.
        EXPECT_LT(key.left + key.size, layout.width) << key.label;
        // Keys are square, so size serves both directions. A key at 10 with size 20 covers pixels
        // 10 to 29 and has its outline at 30, so the picture must be at least 31 high; hence the
        // strict comparison.
        EXPECT_LT(key.top + key.size, layout.height) << key.label;
    }
}
