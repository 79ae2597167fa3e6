#pragma once

// "Group Properties" (dialog 247): the values several selected objects share.
// A field whose objects differ is blank and left alone unless filled in; with
// "Move as one object" the placement fields become amounts by which the whole
// group is raised and turned. The view previews every change live.

#include "platform/ui/Modal.h"
#include "view/ObjectPropertiesWindow.h"

#include <QDialog>
#include <array>
#include <string>

class CGroupPropertiesDlg : public QDialog, public GroupPropertiesDialog, public platform::DialogInit
{
public:
    CGroupPropertiesDlg();

    // GroupPropertiesDialog
    bool RunModal(QWidget* parent) override;
    bool IsFieldEdited(int field) const override;
    double FieldValue(int field) const override;

    void OnInitDialog() override;
    void accept() override;

    // The handlers, reachable by tests.
    void OnFieldEdited();
    void OnMoveAsOne(bool on);
    void OnStockSound(bool continuous);
    void OnBrowseSound(bool continuous);
    const std::string& OpenedField(int field) const { return openedFields[std::size_t(field)]; }

private:
    void ReadFields();
    void Preview();

    std::array<std::string, 8> openedFields;
    // What move-as-one mode put aside for the four placement fields.
    std::array<std::string, 4> keptTexts;
    std::array<std::string, 4> keptOpened;
    bool previewOn = false;
};
