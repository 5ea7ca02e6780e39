#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace pellora {

// The few symbols the photo views draw, by their names ("photo", "trash", "doc.on.doc",
// "text.viewfinder", "exclamationmark.triangle.fill", "photo.badge.plus", "xmark.circle.fill",
// "checkmark.circle.fill", "exclamationmark.circle.fill", "questionmark.circle.fill"). Drawn
// here rather than taken from the icon theme, which differs from desktop to desktop and is
// missing on minimal ones. An unknown name draws nothing.
void drawPhotoSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
QPixmap photoSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon photoSymbolIcon(const QString& name, const QColor& color);

} // namespace pellora
