#pragma once

// 8-bit pictures drawn through the one shared 256-colour palette.

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace platform {

// An 8-bit picture: indices into the shared palette, rows top-down.
struct Dib8
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices; // width * height
};

// The one palette every 8-bit picture is drawn with. All black until the view
// fills it; a change shows on the next paint.
class SharedPalette
{
public:
    static SharedPalette& Instance();
    void SetEntry(int index, int r, int g, int b);
    void SetAll(const std::array<uint8_t, 768>& rgb);
    const QList<QRgb>& ColorTable() const { return table; }
    int ChangeCount() const { return changes; }

private:
    SharedPalette();
    QList<QRgb> table;
    int changes = 0;
};

// The picture as an Indexed8 image with the shared palette as its colour table.
QImage ToImage(const Dib8& dib);

enum class StretchMode
{
    ColorOnColor, // no smoothing
    Halftone,     // smoothed
};

void StretchDib(QPainter& painter, const QRect& target, const QImage& image, const QRect& source,
                StretchMode mode);

} // namespace platform
