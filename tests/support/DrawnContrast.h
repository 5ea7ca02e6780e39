#pragma once

#include "base/Color.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace pellora::test {

// The colour most of `area` of a drawn picture is in: what a text or symbol there is drawn on.
inline QColor groundOf(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return QColor(ground);
}

// How far what is drawn in `area` stands out from its ground: the contrast of the pixel furthest
// from the ground's colour (1 when nothing is drawn there).
inline double standsOut(const QImage& picture, const QRect& area, const QColor& ground)
{
    double best = 1.0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, Color::contrastRatio(picture.pixelColor(x, y), ground));
    return best;
}

inline double standsOut(const QImage& picture, const QRect& area)
{
    return standsOut(picture, area, groundOf(picture, area));
}

} // namespace pellora::test
