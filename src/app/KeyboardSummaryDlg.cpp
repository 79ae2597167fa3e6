#include "app/KeyboardSummaryDlg.h"

#include "platform/ui/Controls.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The object keys as they sit on the keyboard: each pair raises and lowers one value.
QPixmap KeyPicture()
{
    const char* rows[3][6] = {
        {"1", "2", "3", "4", "5", "6"}, {"S", "D", "F", "G", "H", "]"}, {"X", "C", "V", "B", "N", "["}};
    const int key = 28;
    QPixmap picture(6 * (key + 4) + 8, 3 * (key + 4) + 8);
    picture.fill(Qt::white);
    QPainter p(&picture);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            const QRect rect(4 + c * (key + 4) + r * 6, 4 + r * (key + 4), key, key);
            p.setPen(Qt::black);
            p.setBrush(QColor(230, 230, 230));
            p.drawRoundedRect(rect, 4, 4);
            p.drawText(rect, Qt::AlignCenter, rows[r][c]);
        }
    return picture;
}

const char* const kObjectKeys = "Objects:\n"
                                "1 / 2  length    3 / 4  width    5 / 6  height\n"
                                "D / C  move along x    F / V  move along z\n"
                                "G / B and H / N  tilt\n"
                                "S or ]  raise    X or [  lower\n"
                                "Shift: larger steps    Shift+Ctrl: fine steps";

const char* const kToolKeys = "Terrain and ground boxes:\n"
                              "S or ]  altitude or box value up    X or [  down\n"
                              "Tab  next orientation\n"
                              "+ / -  curvature\n"
                              "F5..F9  always show course, objects, ground boxes, water, backdrop";

} // namespace

CKeyboardSummaryDlg::CKeyboardSummaryDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("204");
    setWindowTitle("Keyboard Summary");
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(KeyPicture());
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* texts = new QHBoxLayout;
    for (const char* text : {kObjectKeys, kToolKeys}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    layout->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
