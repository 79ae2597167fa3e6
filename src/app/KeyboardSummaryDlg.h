#pragma once

// Help > Keyboard Summary: a picture of the keys and two blocks of text.

#include <QDialog>

class CKeyboardSummaryDlg : public QDialog
{
public:
    explicit CKeyboardSummaryDlg(QWidget* parent);
};
