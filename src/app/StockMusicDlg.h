#pragma once

// "Stock Music": picks one of the game's nine music tracks. The window opens
// larger than built (or at the size the user left it), stays within the
// screen's work area and remembers its size in the program settings.

#include "app/StockMusicLayout.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>

class QPushButton;
class QResizeEvent;
class QTreeWidget;

class CStockMusicDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CStockMusicDlg(QWidget* parent);
    // Stores the window's size as "Stock Music Size" unless it is minimised
    // or maximised (only once it was opened).
    ~CStockMusicDlg() override;

    // In: the track to select. Out after IDOK: the chosen track's name
    // (unchanged when nothing was selected).
    std::string currentName;

    void OnInitDialog() override;
    void accept() override;

    // Places the controls for a client size (once the layout is recorded).
    void LayOutControls(int cx, int cy);
    // The layout as built; valid once recorded.
    const StockMusicTemplate& Template() const { return recordedLayout; }
    bool LayoutRecorded() const { return recorded; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RecordLayout();

    QTreeWidget* list;
    QPushButton* ok;
    QPushButton* cancel;
    StockMusicTemplate recordedLayout;
    bool recorded = false;
};
