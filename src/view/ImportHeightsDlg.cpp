/*
 * Asks the import question and reports the answer as the dialog's result code. The opener sets
 * question, kind and convertToTall; OnInitDialog then fits the texts and buttons to them, since
 * all three buttons are built before the kind is known.
 */
#include "view/ImportHeightsDlg.h"

#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

enum : int
{
    kTallCheck = 1682,
    kQuestion = 1683,
};

} // namespace

CImportHeightsDlg::CImportHeightsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("255");
    setWindowTitle("Import Heightmap");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(this);
    platform::SetControlId(text, kQuestion);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* tall = new QCheckBox("Convert to Tall Heights V6 (white = 8,192 ft)", this);
    platform::SetControlId(tall, kTallCheck);
    layout->addWidget(tall);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, const char*> ids[] = {
        {platform::IDYES, "Yes"}, {platform::IDNO, "No"}, {platform::IDCANCEL, "Cancel"}};
    for (const auto& [id, label] : ids) {
        auto* button = new QPushButton(label, this);
        platform::SetControlId(button, id);
        buttons->addWidget(button);
        // Cancel goes straight to reject, so convertToTall keeps the value the opener gave it and
        // the result is QDialog::Rejected, not IDCANCEL.
        if (id == platform::IDCANCEL)
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        else
            connect(button, &QPushButton::clicked, this, [this, id = id] { CloseWith(id); });
    }
    layout->addLayout(buttons);
}

void CImportHeightsDlg::OnInitDialog()
{
    if (auto* text = platform::Control<QLabel>(this, kQuestion))
        text->setText(platform::ToQString(question));
    if (auto* tall = platform::Control<QCheckBox>(this, kTallCheck))
        tall->setChecked(convertToTall != 0);
    auto* yes = platform::Control<QPushButton>(this, platform::IDYES);
    auto* no = platform::Control<QPushButton>(this, platform::IDNO);
    auto* cancel = platform::Control<QPushButton>(this, platform::IDCANCEL);
    if (yes) {
        // Kind 0 only renames this button, so its OK still closes with IDYES.
        yes->setText(kind == 0 ? "OK" : "Yes");
        yes->setDefault(true);
    }
    // Kind 0 shows OK and Cancel, kind 1 Yes and No, kind 2 all three.
    if (no)
        no->setVisible(kind != 0);
    if (cancel)
        cancel->setVisible(kind != 1);
}

void CImportHeightsDlg::CloseWith(int id)
{
    // Stored before done, so the opener can read the choice once the dialog has closed.
    if (auto* tall = platform::Control<QCheckBox>(this, kTallCheck))
        convertToTall = tall->isChecked() ? 1 : 0;
    done(id);
}
