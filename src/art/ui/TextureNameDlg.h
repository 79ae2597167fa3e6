#pragma once

// "Texture Name" (dialog 177): asks for the name of a new legacy texture file,
// or the new name of one. OK takes only a name that passes the name checks.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>

class QLineEdit;

class CTexturenameDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CTexturenameDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs; the accepted name after OK.
    std::string name;

    void OnInitDialog() override;
    void accept() override;

private:
    QLineEdit* edit = nullptr;
};
