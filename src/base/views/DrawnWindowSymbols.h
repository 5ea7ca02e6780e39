#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace pellora {

// The main window's symbols, in outline like the rest of DrawnSymbol: the sidebar's ("note.text",
// "note", "doc.text", "pin", "star", "tag", "bubble.left.and.bubble.right", "trash" is the photo
// views'), the Sort row's "arrow.up.arrow.down", the toolbar's "waveform.badge.mic" and
// "record.circle.fill", the microphones of voice notes and the recorder ("mic", "mic.fill",
// "mic.slash", "mic.circle.fill"), the recorder's other side ("speaker.wave.2.fill", and the listen
// button's "speaker.wave.2") and the media controls ("play.fill", "pause.fill", "stop.fill"), the row menu's "pin.slash", "star.slash", "arrow.turn.down.right", and the
// sync footer's "icloud.slash", "checkmark.icloud", "exclamationmark.icloud" and
// "arrow.triangle.2.circlepath.icloud".
// Draws into `rect` (a square); an unknown name draws nothing and gives false.
bool drawWindowSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

} // namespace pellora
