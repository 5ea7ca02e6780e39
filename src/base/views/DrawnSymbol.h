#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace pellora {

// Symbols drawn by hand in one colour, by their design names, for the places that must look the
// same on every desktop (icon themes differ and are missing on minimal ones; symbolIcon is the
// themed kind). The formatting toolbar's ("bold", "italic", "underline", "strikethrough",
// "list.bullet", "list.number", "checklist", "increase.indent", "decrease.indent",
// "calendar.badge.plus", "arrow.uturn.backward", "arrow.uturn.forward") and the photo views'
// ("photo", "photo.badge.plus", "trash", "doc.on.doc", "text.viewfinder",
// "exclamationmark.triangle.fill", "xmark.circle.fill", "checkmark.circle.fill",
// "exclamationmark.circle.fill", "questionmark.circle.fill") and the note views' ("pin.fill",
// "star.fill", "xmark", "plus") and the main window's (DrawnWindowSymbols.h).
// Draws the symbol into the square `rect`; an unknown name draws nothing and gives false.
bool drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
// Whether `name` is one of the symbols drawn here.
bool isDrawnSymbol(const QString& name);
QPixmap drawnSymbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The symbol at 16, 24, 32 and 48 pixels.
QIcon drawnSymbolIcon(const QString& name, const QColor& color);

} // namespace pellora
