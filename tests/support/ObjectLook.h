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
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            look.red += r > g + 60 && r > b + 60 ? 1 : 0;
            look.green += g > r + 30 && g > b + 30 ? 1 : 0;
        }
    return look;
}
