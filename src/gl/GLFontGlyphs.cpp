#include "gl/GLFontGlyphs.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace gl {

std::string GlyphText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < kFirstGlyph || b >= kFirstGlyph + kGlyphCount)
            c = kPlaceholderGlyph;
    }
    return out;
}

bool RasteriseBitmapFont(int pixelHeight, BitmapFontGlyphs& out)
{
    out = BitmapFontGlyphs{};
    // Fonts need the GUI application (its font database).
    if (pixelHeight <= 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    out.textHeight = metrics.ascent() + metrics.descent();
    for (int i = 0; i < kGlyphCount; ++i) {
        const QChar ch(char16_t(kFirstGlyph + i));
        GlyphBitmap& g = out.glyphs[size_t(i)];
        g.advance = float(metrics.horizontalAdvance(ch));
        QRect box = metrics.boundingRect(ch);
        if (i == 0 || box.isEmpty()) {
            // The space: one blank pixel. Mesa drops the advance of a bitmap
            // without pixels inside a display list, and the text would lose it.
            g.width = g.height = 1;
            g.bits.assign(1, 0);
            continue;
        }
        box.adjust(-1, -1, 1, 1);
        QImage image(box.width(), box.height(), QImage::Format_Grayscale8);
        image.fill(0);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(-box.left(), -box.top()), QString(ch));
        }
        g.width = box.width();
        g.height = box.height();
        // The baseline is Qt's y 0; the bitmap's bottom row is box.bottom() below it.
        g.xorig = float(-box.left());
        g.yorig = float(box.bottom());
        const int rowBytes = (g.width + 7) / 8;
        g.bits.assign(size_t(rowBytes) * size_t(g.height), 0);
        for (int r = 0; r < g.height; ++r) {
            const uchar* line = image.constScanLine(g.height - 1 - r);
            for (int x = 0; x < g.width; ++x)
                if (line[x] >= 128)
                    g.bits[size_t(r) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
        }
    }
    return out.textHeight > 0;
}

} // namespace gl
