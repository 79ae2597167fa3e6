/*
 * Supplies the common parts of dialogs built around a flat list of rows with OK and Cancel.
 * MakeReportListView creates the list and LayOutListWithOkCancel places it; the other functions
 * select rows, read the selection, measure the width or let a double click accept. They share no
 * state and work only on the widgets passed in.
 */
#include "app/ReportListView.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// QPointer turns null when the dialog is destroyed, so a late double click is passed on instead of
// reaching a dead object.
class DoubleClickAccepts : public QObject
{
public:
    DoubleClickAccepts(QObject* parent, QDialog* dialog) : QObject(parent), dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && dialog) {
            dialog->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> dialog;
};

} // namespace

QTreeWidget* MakeReportListView(QWidget* parent, int id, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    platform::SetControlId(list, id);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // Lets Qt skip measuring every row, which holds only while all rows are equally high.
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // The dialogs size the columns themselves.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}

void SelectReportRow(QTreeWidget* list, int row)
{
    // topLevelItem gives null for a row out of range, so the selection then stays as it was.
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item)
        return;
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

// selectedRows promises no order, so the smallest row is searched for: with rows 5 and 2 selected
// the result is 2.
std::optional<int> FirstSelectedRow(const QAbstractItemView* list)
{
    const QModelIndexList rows =
        list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList{};
    std::optional<int> first;
    for (const QModelIndex& index : rows) {
        if (!first || index.row() < *first)
            first = index.row();
    }
    return first;
}

// Example: 300 pixels inside the frame with a 16-pixel scroll bar leave 284.
int ListClientWidth(const QTreeWidget* list)
{
    int width = list->contentsRect().width();
    const QScrollBar* bar = list->verticalScrollBar();
    if (bar && bar->isVisibleTo(list))
        width -= bar->width();
    return std::max(0, width);
}

void AcceptOnDoubleClick(QAbstractItemView* list, QDialog* dialog)
{
    // Mouse events of an item view arrive at its viewport, so the filter sits there; the list owns
    // it and deletes it.
    list->viewport()->installEventFilter(new DoubleClickAccepts(list, dialog));
}

OkCancelButtons LayOutListWithOkCancel(QDialog* dialog, QWidget* list)
{
    const auto [ok, cancel] = platform::MakeOkCancelButtons(dialog);
    const OkCancelButtons buttons{ok, cancel};

    auto* column = new QVBoxLayout;
    column->addWidget(buttons.ok);
    column->addWidget(buttons.cancel);
    column->addStretch();
    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(list, 1);
    layout->addLayout(column);
    return buttons;
}
