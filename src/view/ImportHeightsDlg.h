#pragma once

// "Import Heightmap" (dialog 255): the import question with Yes, No and
// Cancel as the question's kind allows, and the choice to make the track a
// Tall Heights V6 track first.

#include "platform/ui/Modal.h"

#include <QDialog>
#include <string>

class CImportHeightsDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CImportHeightsDlg(QWidget* parent = nullptr);

    // In: the question and its kind (0 OK/Cancel, 1 Yes/No, 2 Yes/No/Cancel).
    std::string question;
    int kind = 0;
    // In and out: the Tall check box, stored by Yes and No.
    int convertToTall = 0;

    void OnInitDialog() override;

private:
    // Yes (6) and No (7) keep the check box and close with their own identifier.
    void CloseWith(int id);
};
