/*
 * Lists either the one-shot or the looping sounds and returns the selected one's name.
 * OnInitDialog lowers the incoming name, selects its row and keeps the lowered name in
 * currentName; accept replaces that with the chosen name in upper case. The opener must set
 * looping and currentName before OnInitDialog runs.
 */
#include "app/StockSoundsDlg.h"

#include "app/ReportListView.h"
#include "app/StockMusicLayout.h"
#include "app/StockTables.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kSoundList = 1045;
}

StockSoundsDlg::StockSoundsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("190");
    setWindowTitle("Stock Sounds");

    list = MakeReportListView(this, kSoundList, {"Name", "Description"});
    AcceptOnDoubleClick(list, this);

    LayOutListWithOkCancel(this, list);
}

void StockSoundsDlg::OnInitDialog()
{
    const std::string startName = StockSoundStartName(currentName);

    // The columns are sized for the list as laid out, before any row is in it.
    if (!isVisible())
        adjustSize();
    layout()->invalidate();
    layout()->activate();
    // An empty list shows no scroll bar, so ListClientWidth does not allow for one. Its width is
    // taken off beforehand, or the columns would be too wide once the rows bring the bar up.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setColumnWidth(0, kStockNameColumnWidth);
    list->setColumnWidth(1, std::max(0, ListClientWidth(list) - scrollBar - kStockNameColumnWidth));

    list->clear();
    const std::vector<StockRow>& rows = StockSoundRows(looping != 0);
    for (const StockRow& row : rows)
        new QTreeWidgetItem(list, {platform::ToQString(row.name), platform::ToQString(row.description)});
    // FindStockSoundRow answers 0 even when there are no rows, and that row would not exist.
    if (!rows.empty())
        SelectReportRow(list, FindStockSoundRow(rows, startName));
    // accept falls back on this name when no row is selected.
    currentName = startName;
}

void StockSoundsDlg::accept()
{
    std::optional<std::string> selected;
    if (const std::optional<int> row = FirstSelectedRow(list))
        selected = platform::FromQString(list->topLevelItem(*row)->text(0));
    currentName = StockSoundChosenName(selected, currentName);
    QDialog::accept();
}
