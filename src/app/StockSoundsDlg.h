#pragma once

// "Stock Sounds": picks one of the game's own sounds, one-shot or looping.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>

class QTreeWidget;

class StockSoundsDlg : public QDialog, public platform::DialogInit
{
public:
    explicit StockSoundsDlg(QWidget* parent);

    // In: nonzero lists the looping sounds, else the one-shot sounds.
    int looping = 0;
    // In: the sound to select (at most 31 characters). Out after IDOK: the
    // chosen sound's name in upper case (without folder or extension).
    std::string currentName;

    void OnInitDialog() override;
    void accept() override;

private:
    QTreeWidget* list;
};
