/*
 * Combo box offering sixteen fixed colours as swatches instead of text. Each item has an empty
 * text and carries its colour as Qt::UserRole data; the delegate for the open list and paintEvent
 * for the closed field both read it back from there and draw it through PaintSwatch. The items
 * stand in the order of the colour table, so an index into the table is also an item index. color_
 * keeps the exact colour last set, while the selection shows only its nearest match.
 */
#include "app/ColorComboBox.h"

#include "platform/ui/Controls.h"

#include <QLayout>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

using platform::ColorRef;
using platform::Rgb;

namespace {

// Rows below the closed list in the design's drop-down rectangle.
constexpr int kDropDownHeight = 96;

QColor ToQColor(ColorRef c)
{
    return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
}

// An item drawn as a swatch: its rectangle shrunk by 2 filled with the
// colour, with a focus rectangle on it when it has the focus.
void PaintSwatch(QPainter& painter, const QRect& itemRect, ColorRef colour, bool focus, QStyle* style,
                 const QWidget* widget, const QPalette& palette)
{
    const QRect swatch = itemRect.adjusted(2, 2, -2, -2);
    // An item 4 pixels wide or high, or less, has nothing left after the shrinking.
    if (!swatch.isValid())
        return;
    painter.fillRect(swatch, ToQColor(colour));
    if (!focus)
        return;
    QStyleOptionFocusRect option;
    option.rect = swatch;
    // Some styles draw the focus frame only when State_KeyboardFocusChange is set too.
    option.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.palette = palette;
    option.backgroundColor = ToQColor(colour);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

class SwatchDelegate : public QStyledItemDelegate
{
public:
    // The combo is also the QObject parent: setItemDelegate takes no ownership, and this way the
    // delegate is deleted with the combo it refers to.
    explicit SwatchDelegate(CColorComboBox& combo) : QStyledItemDelegate(&combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto colour = static_cast<ColorRef>(index.data(Qt::UserRole).toUInt());
        // The list's row under the mouse is its focus row.
        const bool focus = (option.state & (QStyle::State_HasFocus | QStyle::State_Selected)) != 0;
        QStyle* style = option.widget ? option.widget->style() : combo_.style();
        PaintSwatch(*painter, option.rect, colour, focus, style, option.widget, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The items have no text to measure, so the combo supplies the row height.
        return QSize(option.rect.width(), combo_.ItemHeight());
    }

private:
    CColorComboBox& combo_;
};

} // namespace

const std::array<ColorRef, 16>& ColorComboColors()
{
    static const std::array<ColorRef, 16> colours{
        Rgb(0, 0, 0),       Rgb(0, 0, 128),   Rgb(0, 128, 0),   Rgb(0, 128, 128),
        Rgb(128, 0, 0),     Rgb(128, 0, 128), Rgb(128, 128, 0), Rgb(128, 128, 128),
        Rgb(192, 192, 192), Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(0, 255, 255),
        Rgb(255, 0, 0),     Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255)};
    return colours;
}

int NearestColorIndex(ColorRef c)
{
    const auto& colours = ColorComboColors();
    // Every corner of the colour cube is in the table, so the nearest entry is at most 3 * 127 *
    // 127 = 48387 away and some entry always beats this start value.
    int best = 100000;
    int found = 0;
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        const ColorRef item = colours[static_cast<std::size_t>(i)];
        const int dr = platform::RedOf(item) - platform::RedOf(c);
        const int dg = platform::GreenOf(item) - platform::GreenOf(c);
        const int db = platform::BlueOf(item) - platform::BlueOf(c);
        const int distance = dr * dr + dg * dg + db * db;
        // A tie keeps the earlier entry: (64, 0, 0) is 4096 from both black (0) and (128, 0, 0)
        // (4), and gives 0.
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new SwatchDelegate(*this));
    for (ColorRef colour : ColorComboColors())
        addItem(QString(), QVariant::fromValue(static_cast<uint>(colour)));
    setMaxVisibleItems(std::max(1, kDropDownHeight / itemHeight_));
    setFocusPolicy(Qt::StrongFocus);
    // A choice of the user's (not a selection made in code) becomes the current colour.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            color_ = ItemColor(index);
    });
    SelectNearestColor(color_);
}

ColorRef CColorComboBox::ItemColor(int index) const
{
    return static_cast<ColorRef>(itemData(index, Qt::UserRole).toUInt());
}

// Takes over the placeholder's parent, geometry, size policy and layout slot; the placeholder is
// hidden, not deleted.
void CColorComboBox::CreateFromPlaceholder(QWidget& placeholder, int id)
{
    QWidget* parent = placeholder.parentWidget();
    if (parentWidget() != parent)
        setParent(parent);
    const QRect rect = placeholder.geometry();
    // A placeholder 21 high gives rows of 16 and so 96 / 16 = 6 visible rows. The minimum of 1
    // keeps that division from dividing by zero.
    itemHeight_ = std::max(1, rect.height() - 5);
    setGeometry(rect);
    setFixedHeight(rect.height());
    setMinimumWidth(placeholder.minimumWidth());
    setSizePolicy(placeholder.sizePolicy());
    // In a dialog built with layouts the list takes the placeholder's place there.
    if (parent && parent->layout()) {
        // replaceWidget hands back the layout item that held the placeholder, now owned here, or
        // null if the layout does not contain it. Deleting the item leaves the placeholder widget
        // alive.
        if (QLayoutItem* old = parent->layout()->replaceWidget(&placeholder, this))
            delete old;
    }
    placeholder.hide();
    setMaxVisibleItems(std::max(1, kDropDownHeight / itemHeight_));
    platform::SetControlId(this, id);
    SelectNearestColor(color_);
    // setParent hides a widget, so it has to be shown again.
    show();
}

void CColorComboBox::SelectNearestColor(ColorRef c)
{
    // Kept unrounded: (250, 10, 10) selects item 12, pure red, but color_ stays (250, 10, 10)
    // until the user picks an item.
    color_ = c;
    setCurrentIndex(NearestColorIndex(c));
}

void CColorComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Without a selection there is no colour to read, so the field stays empty.
    if (currentIndex() < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    PaintSwatch(painter, field, ItemColor(currentIndex()), hasFocus(), style(), this, palette());
}
