#pragma once

// "Select Track": picks one of the tracks found in a pod.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

class CSelectTrackDlg : public QDialog, public platform::DialogInit
{
public:
    static constexpr int kMaxNames = 100;
    static constexpr int kNameLimit = 31;

    explicit CSelectTrackDlg(QWidget* parent);

    // In: the track names, listed in order (the first 100, each cut at 31
    // characters). Out after IDOK: the chosen index, -1 when none was selected.
    std::vector<std::string> names;
    int chosen = -1;

    void OnInitDialog() override;
    void accept() override;

private:
    QListWidget* list;
};
