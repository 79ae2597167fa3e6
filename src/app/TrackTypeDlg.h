#pragma once

// "Track Type" (dialog 254): Classic, Standard V6 or Tall Heights V6, with a
// note on which game versions list the track.

#include "platform/ui/Modal.h"

#include <QDialog>

class CTrackTypeDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CTrackTypeDlg(QWidget* parent = nullptr);

    // In: the world's cells. In and out: the TrackType value.
    int worldCells = 256;
    int trackType = 0;

    void OnInitDialog() override;
    void accept() override;

private:
    // The radio buttons run Classic, Standard V6, Tall Heights V6: types 0, 2, 1.
    int ChosenType() const;
    void UpdateNote();
};
