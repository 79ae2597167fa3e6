#pragma once

// "Arena Properties" (dialog 234): the centre of an arena backdrop and the
// size of its inner floor, in grid cells.

#include "platform/ui/Modal.h"

#include <QDialog>

class CArenaPropertiesDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CArenaPropertiesDlg(QWidget* parent = nullptr);

    int centreX = 127;
    int sizeX = 18;
    int centreY = 127;
    int sizeY = 18;
    int gridSize = 256; // cells per world side: the centre lies in 0..gridSize - 1

    void OnInitDialog() override;
    void accept() override;
};
