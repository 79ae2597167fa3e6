// The colour list of the Colors options page: the nearest-colour rule, the
// list's items, the colour it keeps, and its creation over a placeholder.

#include "app/ColorComboBox.h"

#include "platform/ui/Controls.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using platform::ColorRef;
using platform::Rgb;

namespace {

// The largest result, black to white, is 3 * 255 * 255 = 195075, so int is wide enough.
int SquaredDistance(ColorRef a, ColorRef b)
{
    const int dr = platform::RedOf(a) - platform::RedOf(b);
    const int dg = platform::GreenOf(a) - platform::GreenOf(b);
    const int db = platform::BlueOf(a) - platform::BlueOf(b);
    return dr * dr + dg * dg + db * db;
}

QRgb ToQRgb(ColorRef c)
{
    // The channels are moved one by one because QRgb keeps red in bits 16 to 23 and carries an
    // alpha, which qRgb sets to 255.
    return qRgb(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
}

} // namespace

TEST(ColorComboColorsTest, SixteenColoursInTheListOrder)
{
    // The position matters as much as the colour: it settles ties in NearestColorIndex, and the
    // tests below name items by it, such as 7 for mid grey and 12 for red.
    const std::array<ColorRef, 16> expected{
        Rgb(0, 0, 0),       Rgb(0, 0, 128),   Rgb(0, 128, 0),   Rgb(0, 128, 128),
        Rgb(128, 0, 0),     Rgb(128, 0, 128), Rgb(128, 128, 0), Rgb(128, 128, 128),
        Rgb(192, 192, 192), Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(0, 255, 255),
        Rgb(255, 0, 0),     Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255)};
    EXPECT_EQ(ColorComboColors(), expected);
}

TEST(NearestColorIndexTest, PicksTheNearestAndTheEarlierOnATie)
{
    struct Case
    {
        ColorRef colour;
        int index;
    };
    // Two of the sums: (224,224,224) is 3 * 31 * 31 = 2883 from white and 3 * 32 * 32 = 3072 from
    // (192,192,192). (255,128,0) is 127 * 127 from both (128,128,0) and yellow, so the lower
    // index, 6, wins.
    const Case cases[] = {
        {Rgb(1, 1, 1), 0},       // shows black
        {Rgb(127, 127, 127), 7}, // shows (128,128,128)
        {Rgb(0, 0, 0), 0},
        {Rgb(255, 255, 255), 15},
        {Rgb(192, 192, 192), 8},
        {Rgb(0, 0, 64), 0},       // halfway between black and (0,0,128): the earlier
        {Rgb(160, 160, 160), 7},  // halfway between (128,128,128) and (192,192,192): the earlier
        {Rgb(224, 224, 224), 15}, // one nearer white
        {Rgb(0, 0, 192), 9},      // nearer (0,0,255) than (0,0,128)
        {Rgb(255, 128, 0), 6},    // as near (128,128,0) as yellow: the earlier
        {Rgb(200, 10, 10), 12},
        {Rgb(100, 100, 0), 6},
        {Rgb(255, 255, 255) | 0x02000000u, 15}, // the high byte is no colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestColorIndex(c.colour), c.index) << std::hex << c.colour;
}

TEST(NearestColorIndexTest, NoItemIsNearerOrAsNearAndEarlier)
{
    const auto& colours = ColorComboColors();
    // Steps of 15 hit both 0 and 255, giving 18 values a channel and 5832 colours.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const ColorRef c = Rgb(r, g, b);
                const int found = NearestColorIndex(c);
                ASSERT_GE(found, 0);
                ASSERT_LT(found, 16);
                const int best = SquaredDistance(colours[static_cast<std::size_t>(found)], c);
                for (int i = 0; i < 16; ++i) {
                    const int d = SquaredDistance(colours[static_cast<std::size_t>(i)], c);
                    // Strict before the found item and not strict from it on: an equally near item
                    // may stand only later in the list.
                    if (i < found)
                        ASSERT_GT(d, best) << r << "," << g << "," << b << " item " << i;
                    else
                        ASSERT_GE(d, best) << r << "," << g << "," << b << " item " << i;
                }
            }
        }
    }
}

TEST(ColorComboBoxTest, HoldsTheSixteenColoursAsEmptyItems)
{
    CColorComboBox combo;
    ASSERT_EQ(combo.count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(combo.itemText(i).isEmpty());
        EXPECT_EQ(combo.ItemColor(i), ColorComboColors()[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(combo.CurrentColor(), 0u);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.ItemHeight(), 16);
}

TEST(ColorComboBoxTest, KeepsTheGivenColourUntilTheUserChoosesAnother)
{
    CColorComboBox combo;
    // The item shown and the colour kept are two things: the list shows (128,128,128) while
    // CurrentColor still gives back the exact colour that was set.
    combo.SelectNearestColor(Rgb(127, 127, 127));
    EXPECT_EQ(combo.currentIndex(), 7);
    EXPECT_EQ(combo.CurrentColor(), Rgb(127, 127, 127));

    // A selection made in code is no choice of the user's.
    combo.setCurrentIndex(3);
    EXPECT_EQ(combo.CurrentColor(), Rgb(127, 127, 127));

    combo.setCurrentIndex(12);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the test sends it by
    // hand, once the index is in place.
    Q_EMIT combo.activated(12);
    EXPECT_EQ(combo.CurrentColor(), Rgb(255, 0, 0));
}

TEST(ColorComboBoxTest, CreatedOverAPlaceholderTakesItsRectangleAndId)
{
    QWidget parent;
    auto* placeholder = new QLabel(&parent);
    placeholder->setGeometry(10, 20, 120, 26);
    CColorComboBox combo;
    combo.SetCurrentColor(Rgb(1, 1, 1));
    combo.CreateFromPlaceholder(*placeholder, 4);

    EXPECT_EQ(combo.parentWidget(), &parent);
    EXPECT_EQ(combo.geometry(), QRect(10, 20, 120, 26));
    // The item height is the placeholder's height less 5: 26 gives 21 here, and 22 gives 17 in the
    // layout test.
    EXPECT_EQ(combo.ItemHeight(), 21);
    EXPECT_EQ(platform::ControlId(&combo), 4);
    EXPECT_EQ(platform::Control<QComboBox>(&parent, 4), &combo);
    EXPECT_TRUE(placeholder->isHidden());
    // The parent is not shown, so isVisible would be false; isVisibleTo asks whether the combo
    // would appear along with it.
    EXPECT_TRUE(combo.isVisibleTo(&parent));
    // The colour it was given is kept; black is shown.
    EXPECT_EQ(combo.CurrentColor(), Rgb(1, 1, 1));
    EXPECT_EQ(combo.currentIndex(), 0);
    // The design's 96-pixel drop-down part holds this many rows.
    EXPECT_EQ(combo.maxVisibleItems(), 96 / 21);
    // A parent widget deletes its children, and combo is a local, so it leaves the parent before
    // either goes out of scope.
    combo.setParent(nullptr);
}

TEST(ColorComboBoxTest, CreatedOverAPlaceholderInALayoutTakesItsPlace)
{
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* above = new QLabel("above", &parent);
    auto* placeholder = new QLabel(&parent);
    placeholder->setFixedHeight(22);
    layout->addWidget(above);
    layout->addWidget(placeholder);
    auto* combo = new CColorComboBox(&parent);
    combo->SetCurrentColor(Rgb(0, 250, 0));
    combo->CreateFromPlaceholder(*placeholder, 2);

    EXPECT_EQ(layout->indexOf(placeholder), -1);
    EXPECT_EQ(layout->indexOf(combo), 1);
    EXPECT_EQ(combo->ItemHeight(), 17);
    EXPECT_EQ(combo->height(), 22);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_EQ(combo->currentIndex(), 10);
    EXPECT_EQ(combo->CurrentColor(), Rgb(0, 250, 0));
}

TEST(ColorComboBoxTest, ItemsAreSwatchesShrunkByTwo)
{
    CColorComboBox combo;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 20);
    option.widget = &combo;
    const QModelIndex index = combo.model()->index(12, 0);
    EXPECT_EQ(combo.itemDelegate()->sizeHint(option, index).height(), combo.ItemHeight());

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter must be finished before the pixels are read, which the inner block ensures.
        QPainter painter(&image);
        combo.itemDelegate()->paint(&painter, option, index);
    }
    const QRgb red = ToQRgb(Rgb(255, 0, 0));
    // A 40 by 20 cell shrunk by 2 on each side covers x 2 to 37 and y 2 to 17. These two points
    // are its outermost corners; (1,1) and (38,18) lie just outside and must still be white.
    EXPECT_EQ(image.pixel(2, 2), red);
    EXPECT_EQ(image.pixel(37, 17), red);
    EXPECT_EQ(image.pixel(20, 10), red);
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(38, 18), qRgb(255, 255, 255));
}

TEST(ColorComboBoxTest, TheClosedListShowsTheSelectedSwatch)
{
    CColorComboBox combo;
    combo.resize(100, 24);
    combo.SelectNearestColor(Rgb(0, 0, 250));
    const QImage image = combo.grab().toImage();
    // A third of the way across stays clear of the arrow at the right end, and measuring the image
    // itself allows for a scaled display.
    const QPoint centre(image.width() / 3, image.height() / 2);
    // The item's (0,0,255) is painted, not the (0,0,250) that was asked for. The mask leaves alpha
    // out of the comparison.
    EXPECT_EQ(image.pixel(centre) & 0xFFFFFF, ToQRgb(Rgb(0, 0, 255)) & 0xFFFFFF);
}
