/*
 * Asks for one texture name, starting from the name the caller set, and closes with OK once the
 * entered text passes CheckTextureName; the accepted text is then in name.
 */
#include "art/ui/TextureNameDlg.h"

#include "art/TextureNameCheck.h"
#include "platform/Paths.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "pod/PodNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kNameEdit = 1124;
}

CTexturenameDlg::CTexturenameDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("177");
    setWindowTitle("Texture Name");
    edit = new QLineEdit(this);
    platform::SetControlId(edit, kNameEdit);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Specify a unique texture name:", this));
    layout->addWidget(edit);
    layout->addLayout(buttons);
}

void CTexturenameDlg::OnInitDialog()
{
    // The limit is set before the text, so a starting name that is too long is cut to what the
    // field accepts.
    edit->setMaxLength(ArtNameLimit());
    edit->setText(platform::ToQString(name));
    edit->selectAll();
    edit->setFocus();
}

void CTexturenameDlg::accept()
{
    std::string text = platform::FromQString(edit->text());
    if (text.size() >= platform::kMaxPath)
        text.resize(platform::kMaxPath - 1);
    // A refused name is explained and the dialog stays open with the focus back in the field; name
    // still holds the caller's value.
    if (const auto refusal = CheckTextureName(text)) {
        platform::ShowMessage(this, refusal->text, refusal->caption, refusal->style);
        edit->setFocus();
        return;
    }
    name = text;
    QDialog::accept();
}
