/*
 * Lets the user pick a music track in a resizable window. The constructor arranges the controls
 * with a Qt layout; the first OnInitDialog measures that arrangement, records it and deletes the
 * layout. From then on LayOutControls places the controls from the record, at opening and on
 * resizing. The window size is read from the settings at opening and written back by the
 * destructor.
 */
#include "app/StockMusicDlg.h"

#include "app/ProgramSettings.h"
#include "app/ReportListView.h"
#include "app/StockTables.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

constexpr int kMusicList = 1045;

// Adds the size to the origin since LayoutRect's right and bottom are exclusive, while
// QRect::right() and bottom() name the last pixel inside.
LayoutRect ToLayoutRect(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect ToQRect(const LayoutRect& rect)
{
    return {rect.left, rect.top, rect.Width(), rect.Height()};
}

} // namespace

CStockMusicDlg::CStockMusicDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("206");
    setWindowTitle("Stock Music");

    list = MakeReportListView(this, kMusicList, {"Name", "Description"});
    AcceptOnDoubleClick(list, this);

    const OkCancelButtons buttons = LayOutListWithOkCancel(this, list);
    ok = buttons.ok;
    cancel = buttons.cancel;
}

CStockMusicDlg::~CStockMusicDlg()
{
    if (recorded && !isMinimized() && !isMaximized())
        Settings().stockMusicSize = {width(), height()};
}

// Measures the controls at their natural size. It belongs before the first resize to the opening
// size and runs once, as it removes the layout it measures.
void CStockMusicDlg::RecordLayout()
{
    adjustSize();
    if (QLayout* built = layout()) {
        // Before the window is shown the layout may not have placed its controls yet; this makes
        // it do so now, so that the geometries read below are real.
        built->invalidate();
        built->activate();
    }
    // Our window is the client area: the frame belongs to the window manager.
    recordedLayout.window = {width(), height()};
    recordedLayout.client = {width(), height()};
    recordedLayout.list = ToLayoutRect(list->geometry());
    recordedLayout.ok = ToLayoutRect(ok->geometry());
    recordedLayout.cancel = ToLayoutRect(cancel->geometry());
    // Left in place, the layout would move the controls on later resizes and undo LayOutControls.
    // Deleting it does not delete the widgets.
    delete layout();
    recorded = true;
    // LayOutStockMusic does not shrink the controls below the recorded arrangement, so a smaller
    // window would cut them off.
    setMinimumSize(recordedLayout.window.width, recordedLayout.window.height);
}

void CStockMusicDlg::OnInitDialog()
{
    list->clear();
    for (const StockMusicTrack& track : StockMusicTracks()) {
        new QTreeWidgetItem(
            list, {QString::fromLatin1(track.name.data(), qsizetype(track.name.size())),
                   QString::fromLatin1(track.description.data(), qsizetype(track.description.size()))});
    }
    SelectReportRow(list, FindStockMusicRow(currentName));

    if (!recorded)
        RecordLayout();
    list->setColumnWidth(0, kStockNameColumnWidth);
    list->setColumnWidth(1, StockMusicFirstDescriptionWidth(ListClientWidth(list)));

    const SettingsSize& saved = Settings().stockMusicSize;
    const LayoutSize wanted = StockMusicOpenSize(recordedLayout, {saved.width, saved.height});
    // The work area is that of the screen showing the owner's window; a dialog without an owner
    // uses its own screen.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* monitor = owner ? owner->screen() : screen();
    std::optional<LayoutRect> workArea;
    if (monitor)
        workArea = ToLayoutRect(monitor->availableGeometry());
    const LayoutRect placed = FitWindowToWorkArea(ToLayoutRect(geometry()), wanted, workArea);
    if (isVisible() || testAttribute(Qt::WA_Moved))
        setGeometry(ToQRect(placed));
    else
        resize(placed.Width(), placed.Height()); // placed over the owner, on screen, when shown
    // Called directly because a hidden window gets its resize event only when shown, and an
    // unchanged size brings none.
    LayOutControls(width(), height());
    // The list may have changed height since the row was selected, which can leave the row out of
    // view.
    if (QTreeWidgetItem* item = list->currentItem())
        list->scrollToItem(item);
}

void CStockMusicDlg::LayOutControls(int cx, int cy)
{
    // Resize events can arrive before the record exists, for example from adjustSize in
    // RecordLayout; until then the Qt layout is in charge.
    if (!recorded)
        return;
    const StockMusicControls placed = LayOutStockMusic(recordedLayout, {cx, cy});
    list->setGeometry(ToQRect(placed.list));
    ok->setGeometry(ToQRect(placed.ok));
    cancel->setGeometry(ToQRect(placed.cancel));
    // When no width is returned the column keeps the one it has.
    if (const std::optional<int> width =
            StockMusicDescriptionWidth(ListClientWidth(list), list->columnWidth(0)))
        list->setColumnWidth(1, *width);
}

void CStockMusicDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!isMinimized())
        LayOutControls(event->size().width(), event->size().height());
}

// With no row selected, StockMusicChosenName hands back the name the dialog was opened with.
void CStockMusicDlg::accept()
{
    std::optional<std::string> selected;
    if (const std::optional<int> row = FirstSelectedRow(list))
        selected = platform::FromQString(list->topLevelItem(*row)->text(0));
    currentName = StockMusicChosenName(selected, currentName);
    QDialog::accept();
}
