/*
 * Fills a list with track names when OnInitDialog runs and turns the selected row back into an
 * index when the dialog is accepted. A row number is also an index into names, so the rows must
 * keep the order of names.
 */
#include "app/SelectTrackDlg.h"

#include "app/ReportListView.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kTrackList = 1045;
}

CSelectTrackDlg::CSelectTrackDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("154");
    setWindowTitle("Select Track");

    list = new QListWidget(this);
    platform::SetControlId(list, kTrackList);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorted rows would no longer line up with names, and chosen would point at another track.
    list->setSortingEnabled(false);
    AcceptOnDoubleClick(list, this);

    LayOutListWithOkCancel(this, list);
}

void CSelectTrackDlg::OnInitDialog()
{
    list->clear();
    const std::size_t count = std::min<std::size_t>(names.size(), kMaxNames);
    for (std::size_t i = 0; i < count; ++i)
        list->addItem(platform::ToQString(names[i].substr(0, kNameLimit)));
}

void CSelectTrackDlg::accept()
{
    chosen = FirstSelectedRow(list).value_or(-1);
    QDialog::accept();
}
