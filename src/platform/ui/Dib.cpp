/*
 * Keeps one 256-entry palette for the program and draws 8-bit pictures through it. ToImage copies
 * the palette into the image it makes, and that copy can fall behind. StretchDib therefore
 * compares it with the shared table at each draw and uses the current one when they differ, so
 * callers can keep an image across palette changes.
 */
#include "platform/ui/Dib.h"

#include <QPainter>
#include <cstring>

namespace platform {

SharedPalette& SharedPalette::Instance()
{
    static SharedPalette palette;
    return palette;
}

SharedPalette::SharedPalette() : table(256, qRgb(0, 0, 0)) {}

// An index outside the table is ignored and not counted as a change. Only the low byte of each
// colour part is kept, so 256 becomes 0, not 255.
void SharedPalette::SetEntry(int index, int r, int g, int b)
{
    if (index < 0 || index >= table.size())
        return;
    table[index] = qRgb(r & 0xFF, g & 0xFF, b & 0xFF);
    ++changes;
}

void SharedPalette::SetAll(const std::array<uint8_t, 768>& rgb)
{
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    ++changes;
}

QImage ToImage(const Dib8& dib)
{
    // The product is taken in size_t, so large sizes don't overflow int.
    if (dib.width <= 0 || dib.height <= 0 ||
        dib.indices.size() < static_cast<size_t>(dib.width) * static_cast<size_t>(dib.height))
        return {};
    QImage image(dib.width, dib.height, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    image.setColorTable(SharedPalette::Instance().ColorTable());
    // QImage rows are padded to 4 bytes; the picture's are not.
    for (int y = 0; y < dib.height; ++y)
        std::memcpy(image.scanLine(y), dib.indices.data() + static_cast<size_t>(y) * dib.width,
                    static_cast<size_t>(dib.width));
    return image;
}

void StretchDib(QPainter& painter, const QRect& target, const QImage& image, const QRect& source,
                StretchMode mode)
{
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, mode == StretchMode::Halftone);
    const QList<QRgb>& current = SharedPalette::Instance().ColorTable();
    if (image.format() == QImage::Format_Indexed8 && image.colorTable() != current) {
        // An 8-bit picture is drawn with the palette as it is now.
        QImage repainted = image;
        // Setting the table detaches the copy, so the caller's image keeps its own colours.
        repainted.setColorTable(current);
        painter.drawImage(target, repainted, source);
    } else {
        painter.drawImage(target, image, source);
    }
    painter.restore();
}

} // namespace platform
