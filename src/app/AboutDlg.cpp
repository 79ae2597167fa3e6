#include "app/AboutDlg.h"

#include "platform/ui/Controls.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The controls the About button shows and hides.
constexpr int kPageControls[] = {1301, 1302, 1298, 1303, 1304, 1299, 1300, 1096, 1097, 1098, 1099, 1306};

// The link fields. The program has no mail address or web site of its own,
// so they stay empty and lead nowhere.
constexpr int kLinkIds[] = {1096, 1097, 1098, 1099};

QPixmap AboutPicture()
{
    QPixmap picture(240, 120);
    picture.fill(QColor(32, 64, 96));
    QPainter p(&picture);
    p.setPen(QColor(255, 255, 255));
    QFont font = p.font();
    font.setPixelSize(36);
    font.setBold(true);
    p.setFont(font);
    p.drawText(picture.rect(), Qt::AlignCenter, "Ormel");
    return picture;
}

} // namespace

std::string CAboutDlg::BuildDate()
{
    return __DATE__;
}

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& versionText) : QDialog(parent)
{
    setObjectName("100");
    setWindowTitle("About Ormel");
    auto* layout = new QVBoxLayout(this);
    // The box is always as large as what it shows: the same at every opening,
    // and back to its first size when the About page is hidden again.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    platform::SetControlId(picture, 1301);
    picture->hide();
    grid->addWidget(picture, 0, 0, 1, 3);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
    platform::SetControlId(icon, 1302);
    grid->addWidget(icon, 1, 0, 3, 1, Qt::AlignTop);

    auto addText = [&](int id, const QString& text, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        platform::SetControlId(label, id);
        grid->addWidget(label, row, column);
        return label;
    };
    addText(1298, platform::ToQString(versionText), 1, 1);
    addText(1303, "A track editor for Monster Truck Madness 1 and 2.", 2, 1);
    addText(1304, "", 3, 1);
    addText(1299, "e-mail:", 4, 1);
    addText(1300, "Web:", 5, 1);
    int row = 4;
    for (int id : kLinkIds)
        addText(id, "", row++, 2);
    addText(1306, "", row, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    auto* about = buttons->addButton("About", QDialogButtonBox::ActionRole);
    platform::SetControlId(about, 1091);
    platform::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    connect(about, &QPushButton::clicked, this, [this] { OnAbout(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void CAboutDlg::OnAbout()
{
    for (int id : kPageControls)
        if (QWidget* control = platform::Control<QWidget>(this, id))
            control->setVisible(control->isHidden());
}
