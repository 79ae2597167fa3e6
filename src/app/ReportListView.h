#pragma once

// The pickers' lists: a report list view of plain rows (no tree, one row
// selected at a time, columns as wide as the dialog sets them), and what the
// dialogs ask of their lists.

#include <QStringList>
#include <optional>

class QAbstractItemView;
class QPushButton;
class QDialog;
class QTreeWidget;
class QWidget;

QTreeWidget* MakeReportListView(QWidget* parent, int id, const QStringList& columns);

// Selects the row, makes it current and scrolls it into view.
void SelectReportRow(QTreeWidget* list, int row);

// The first selected row, if any.
std::optional<int> FirstSelectedRow(const QAbstractItemView* list);

// The width inside the list's frame, less a vertical scroll bar when one is shown.
int ListClientWidth(const QTreeWidget* list);

// A double click anywhere in the list acts as the dialog's OK.
void AcceptOnDoubleClick(QAbstractItemView* list, QDialog* dialog);

// The pickers' layout: the list on the left, OK (the default, id 1) and Cancel
// (id 2) stacked on its right, wired to accept and reject.
struct OkCancelButtons
{
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
OkCancelButtons LayOutListWithOkCancel(QDialog* dialog, QWidget* list);
