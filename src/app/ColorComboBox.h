#pragma once

// The drop-down list of sixteen colour swatches the Colors options page shows
// for each of its colours. It keeps the colour it was given (which need not be
// one of the sixteen) until the user picks another.

#include "platform/WinCodes.h"

#include <QComboBox>
#include <array>

// The list's colours, in order.
const std::array<platform::ColorRef, 16>& ColorComboColors();

// The index of the first of the sixteen colours nearest to c (squared
// distance over red, green and blue).
int NearestColorIndex(platform::ColorRef c);

class CColorComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CColorComboBox(QWidget* parent = nullptr);

    // Takes the place of a placeholder control: its rectangle (its place in
    // the layout, when it has one), the item height its height - 5, the id
    // given; the placeholder is hidden. The current colour is then selected.
    void CreateFromPlaceholder(QWidget& placeholder, int id);

    // Keeps c as the current colour and selects the nearest item.
    void SelectNearestColor(platform::ColorRef c);

    platform::ColorRef CurrentColor() const { return color_; }
    // The colour alone, as an owner sets it before the list is created.
    void SetCurrentColor(platform::ColorRef c) { color_ = c; }
    int ItemHeight() const { return itemHeight_; }
    platform::ColorRef ItemColor(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::ColorRef color_ = 0;
    int itemHeight_ = 16;
};
