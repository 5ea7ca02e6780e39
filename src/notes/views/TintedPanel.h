#pragma once

#include <QColor>
#include <QFrame>

namespace pellora {

// A frame with rounded corners in the note's colour: an outline, a fill, or both. Painted by the
// frame itself rather than through a style sheet, which would restyle every widget inside it
// each time a note is opened.
class TintedPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 8.0;

    explicit TintedPanel(QWidget* parent = nullptr);

    // A transparent colour draws nothing.
    void setColors(const QColor& outline, const QColor& fill);
    QColor outline() const { return m_outline; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_outline = Qt::transparent;
    QColor m_fill = Qt::transparent;
};

} // namespace pellora
