/*
 * Works out where eighteen keys go, draws them as a picture and shows it above two columns of text
 * and an OK button. KeyboardKeyLayout yields only numbers and labels, KeyPicture paints from them,
 * and the dialog's constructor puts the result in a label. No key is handled here: the labels in
 * the picture and the two texts are separate literals, so a changed key has to be altered in each
 * place it appears.
 */
#include "app/KeyboardSummaryDlg.h"

#include "platform/ui/Controls.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>

KeyPictureLayout KeyboardKeyLayout()
{
    static const char* const rows[3][6] = {
        {"1", "2", "3", "4", "5", "6"}, {"S", "D", "F", "G", "H", "]"}, {"X", "C", "V", "B", "N", "["}};
    constexpr int key = 28;
    constexpr int gap = 4;
    constexpr int margin = 4;
    constexpr int rowShift = 6; // each row sits a little to the right of the one above, as on a keyboard
    KeyPictureLayout layout;
    int right = 0;
    int bottom = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            KeyPictureLayout::Key k;
            // Keys are 32 pixels apart and each row starts 6 further right: row 2, column 5 begins
            // at 4 + 5 * 32 + 2 * 6 = 176.
            k.left = margin + c * (key + gap) + r * rowShift;
            k.top = margin + r * (key + gap);
            k.size = key;
            k.label = rows[r][c];
            // The outline is drawn on the key's last row and column of pixels too.
            right = std::max(right, k.left + k.size + 1);
            bottom = std::max(bottom, k.top + k.size + 1);
            layout.keys.push_back(k);
        }
    // The last key sets both edges: right is 176 + 28 + 1 = 205 and bottom is 68 + 28 + 1 = 97, so
    // with the margin the picture is 209 by 101.
    layout.width = right + margin;
    layout.height = bottom + margin;
    return layout;
}

namespace {

// The object keys as they sit on the keyboard: each pair raises and lowers one value.
QPixmap KeyPicture()
{
    const KeyPictureLayout layout = KeyboardKeyLayout();
    QPixmap picture(layout.width, layout.height);
    // A new pixmap has undefined contents, hence the fill before anything is painted.
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.setBrush(QColor(230, 230, 230));
    for (const KeyPictureLayout::Key& k : layout.keys) {
        const QRect rect(k.left, k.top, k.size, k.size);
        p.drawRoundedRect(rect, 4, 4);
        p.drawText(rect, Qt::AlignCenter, QString::fromLatin1(k.label));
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
        // Plain text keeps the line breaks and the runs of spaces that set the columns apart.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    layout->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
