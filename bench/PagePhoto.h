#pragma once

// A photo of a printed page for the text-recognition and window benches: 2048 × 1536 pixels
// unless asked larger, 24 lines of words, stored as the app stores photos.

#include "photos/PhotoProcessing.h"

#include "BenchSupport.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>

namespace pellora::bench {

// The page at `size` (the same page drawn larger: a camera's 4000 × 3000 makes 12 megapixels);
// another `seed` gives other words.
inline QByteArray makePagePhoto(QSize size = QSize(2048, 1536), quint32 seed = 4217)
{
    const QStringList words = { QStringLiteral("the"),     QStringLiteral("invoice"), QStringLiteral("budget"),
                                QStringLiteral("review"),  QStringLiteral("garden"),  QStringLiteral("quarterly"),
                                QStringLiteral("planning"), QStringLiteral("of"),     QStringLiteral("and"),
                                QStringLiteral("meeting"), QStringLiteral("with"),    QStringLiteral("notes"),
                                QStringLiteral("customer"), QStringLiteral("deadline"), QStringLiteral("team"),
                                QStringLiteral("2024"),    QStringLiteral("42.50"),   QStringLiteral("project") };
    QRandomGenerator random(seed);
    QImage page(size, QImage::Format_RGB32);
    page.fill(QColor(250, 248, 240));
    QPainter painter(&page);
    painter.scale(size.width() / 2048.0, size.height() / 1536.0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 24; ++line) {
        QString text;
        while (text.size() < 70)
            text += words[random.bounded(words.size())] + QLatin1Char(' ');
        painter.drawText(80, 90 + line * 60, text.trimmed());
    }
    painter.end();
    return *jpegData(page, storedImageQuality);
}

// Made once per process.
inline const QByteArray& pagePhoto()
{
    static const QByteArray bytes = makePagePhoto();
    return bytes;
}

} // namespace pellora::bench
