/*
 * Shows a speed limit and an "apply to all" choice, and takes both back on OK. The opener sets
 * value and applyToAll first; OnInitDialog copies them to controls 1142 and 1143, and accept
 * writes them back only if the input is valid.
 */
#include "view/CourseSpeedDlg.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CCourseSpeedDlg::CCourseSpeedDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("174");
    setWindowTitle("Speed Limit");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    platform::SetControlId(edit, 1142);
    row->addWidget(edit);
    row->addWidget(new QLabel("(0 means no limit)", this));
    layout->addLayout(row);
    auto* all = new QCheckBox("Apply to All (segments with same index)", this);
    platform::SetControlId(all, 1143);
    layout->addWidget(all);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void CCourseSpeedDlg::OnInitDialog()
{
    // Limited while still unsigned: 0xFFFFFFFF becomes 0x3FFFFFFF, where a plain cast would show
    // -1.
    int number = static_cast<int>(value > uint32_t(kMaxValue) ? uint32_t(kMaxValue) : value);
    int all = applyToAll ? 1 : 0;
    platform::Ddx(*this, false).Int(1142, number).Check(1143, all);
    if (auto* edit = platform::Control<QLineEdit>(this, 1142)) {
        // Focus and selection let the first key typed replace the old number.
        edit->setFocus();
        edit->selectAll();
    }
}

void CCourseSpeedDlg::accept()
{
    int number = 0;
    int all = 0;
    platform::Ddx ddx(*this, true);
    ddx.Int(1142, number, 0, kMaxValue).Check(1143, all);
    // Bad input leaves value and applyToAll unchanged and the window open.
    if (!ddx.Ok())
        return;
    value = static_cast<uint32_t>(number);
    applyToAll = all != 0;
    QDialog::accept();
}
