#pragma once

// What an object adds to a picture: the pixels that differ between the picture
// with the object and without it, counted red (a Top-Crush's cab frame, a tree
// in red bark) and green (its base, a wall of leaves).

#include <QImage>
#include <ostream>

struct ObjectLook
{
    int shown = 0, red = 0, green = 0;
    bool Cab() const { return red >= 15; }
    bool Base() const { return green >= 15; }
};

inline std::ostream& operator<<(std::ostream& out, const ObjectLook& look)
{
    return out << look.shown << " shown, " << look.red << " red, " << look.green << " green";
}

// The colours told apart: a red cab frame, a green base.
inline bool IsRed(QRgb p)
{
    return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60;
}

inline bool IsGreen(QRgb p)
{
    return qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30;
}

inline ObjectLook LookAt(const QImage& with, const QImage& without)
{
    ObjectLook look;
    if (with.size() != without.size())
        return look;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb p = with.pixel(x, y);
            if (p == without.pixel(x, y))
                continue;
            ++look.shown;
            look.red += IsRed(p) ? 1 : 0;
            look.green += IsGreen(p) ? 1 : 0;
        }
    return look;
}
